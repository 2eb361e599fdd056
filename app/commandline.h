#pragma once

#include "midiout.h"

#include <QStringList>

#include <memory>

class QTextStream;

namespace onkai {

class OutputCatalog;

// What the command line asked for: run the window over an output, or end at
// once with an exit code.
struct StartChoice {
    std::unique_ptr<MidiOut> output;  // null: end at once with exitCode
    int exitCode = 0;
    bool plain = false;  // --plain: the window exactly as designed, nothing added
};

constexpr int kExitBadUsage = 1;      // an unknown option, a missing value
constexpr int kExitNoSuchOutput = 2;  // --output names no output

// `text` as it is when short, else its start and its length: how text from the
// command line appears in messages.
QString CutForMessage(const QString &text);

// Reads the program's options (arguments[0] is the program). --help,
// --version and --list-outputs write to out and end with 0; a bad option or
// an --output that matches nothing writes one line to err and ends with a
// code above. Without options the output is the embedded synthesizer and no
// external system is looked at. Reads the application's name and version.
// Needs no window system: main calls it with only a QCoreApplication.
StartChoice ReadCommandLine(const QStringList &arguments, OutputCatalog &catalog, QTextStream &out,
                            QTextStream &err);

}  // namespace onkai
