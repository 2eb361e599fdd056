#pragma once

#include "lessonoptions.h"
#include "midiout.h"

#include <QStringList>

#include <memory>
#include <optional>

class QTextStream;

namespace onkai {

class OutputCatalog;

// The lesson options given on the command line (--scale, --instrument,
// --tempo); each one given replaces the stored choice for this run.
struct LessonOverrides {
    std::optional<ScaleId> scale;
    std::optional<InstrumentId> instrument;
    std::optional<int> quarterMs;  // kMinQuarterMs..kMaxQuarterMs

    LessonOptions AppliedTo(LessonOptions options) const;
};

// What the command line asked for: run the window over an output, or end at
// once with an exit code.
struct StartChoice {
    std::unique_ptr<MidiOut> output;  // null: end at once with exitCode
    int exitCode = 0;
    bool plain = false;  // --plain: the window exactly as designed, nothing added
    LessonOverrides lesson = {};
};

constexpr int kExitBadUsage = 1;      // an unknown option, a missing or bad value
constexpr int kExitNoSuchOutput = 2;  // --output names no output

// Reads the program's options (arguments[0] is the program). --help,
// --version and --list-outputs write to out and end with 0; a bad option or
// an --output that matches nothing writes one line to err and ends with a
// code above. Without options the output is the embedded synthesizer and no
// external system is looked at. Reads the application's name and version.
StartChoice ReadCommandLine(const QStringList &arguments, OutputCatalog &catalog, QTextStream &out,
                            QTextStream &err);

}  // namespace onkai
