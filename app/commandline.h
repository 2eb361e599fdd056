// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "batchexport.h"
#include "lessonoptions.h"
#include "lessonpage.h"
#include "melodyfile.h"
#include "messagetext.h"
#include "midiout.h"

#include <QCommandLineOption>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QCoreApplication;
class QTextStream;

namespace onkai {

class OutputCatalog;

// The lesson options given on the command line (--scale, --instrument,
// --tempo); each one given replaces the stored choice for this run.
struct LessonOverrides {
    std::optional<ScaleId> scale;
    std::optional<InstrumentId> instrument;
    std::optional<int> quarterMs;  // kMinQuarterMs..kMaxQuarterMs

    LessonOptions appliedTo(LessonOptions options) const;
};

// What the command line asked for: run the window over an output, or end at
// once with an exit code.
struct StartChoice {
    std::unique_ptr<MidiOut> output;  // null: end at once with exitCode
    int exitCode = 0;
    bool plain = false;  // --plain: the window exactly as designed, nothing added
    // A melody file named on the command line, read and checked.
    std::optional<MelodyFile> melody;
    QString melodyPath;
    QString exportPath;  // --export OUT: write OUT from the melody, open no window
    // --export OUT.pdf with several melody files: each file's page, in the
    // order given (melody is then empty).
    std::vector<LessonSheet> sheets;
    // A class set's files left out (unreadable, or given again by any path):
    // a line each, said after the others' pages are written.
    QStringList leftOut;
    BatchExport batch;  // --export-to DIR: its files, when batch.files is not empty
    LessonOverrides lesson = {};
    // The web edition's address, from --site or else the settings' "site"
    // (not under --plain); empty when neither gives a usable one.
    QString site;
};

constexpr int kExitBadUsage = 1;      // an unknown option, a missing, bad or repeated value
constexpr int kExitNoSuchOutput = 2;  // --output names no output
constexpr int kExitBadFile = 2;       // a melody file or an export that cannot be used

// The program's options as --help lists them and in its order (-h, -v, then
// the program's own); each description is a line in Japanese, then the same
// in English. The manual page is made from the same list.
QList<QCommandLineOption> commandLineOptions();

// What the program does, in the same two lines.
QString commandLineDescription();

// The one positional argument, the melody file, as --help shows it.
struct CommandLineArgument {
    QString name;
    QString description;  // in Japanese, then in English
    QString syntax;
};
CommandLineArgument commandLineFile();

// Reads the program's options (arguments[0] is the program). --help,
// --version and --list-outputs write to out and end with 0; a bad option or
// an --output that matches nothing writes one line to err and ends with a
// code above. Without options the output is the embedded synthesizer and no
// external system is looked at. Reads the application's name and version.
//
// A positional argument is a melody file: one that cannot be opened writes a
// line to err and ends with kExitBadFile. Each line says what is wrong in
// Japanese, then in English (messageLine). --scale, --instrument and --tempo
// stand in for the options a melody file leaves out. --export OUT needs one; the choice
// then carries no output (nothing is opened) and an OUT whose extension names
// a known form and is not the melody file itself (by any path), else the
// same exit. Several melody files are taken only by --export to a .pdf (a
// page each; one that cannot be opened, or a file given again by any path,
// is left out with a line in `leftOut`); any other export of several ends
// with kExitBadFile, and several without --export with kExitBadUsage.
// --export-to DIR needs --format FORM and one or more files, and the choice
// then carries them in `batch`, unread; DIR is a folder, or nothing in a
// folder that exists (else kExitBadFile). An
// option that takes a value, given twice, writes a line and ends with
// kExitBadUsage.
// --site URL must be an http or https URL without a fragment (else
// kExitBadUsage); without it the settings' "site" is taken, where usable.
// --link writes FILE's link (the site, '#', the melody's fragment) to out and
// ends with 0, or with kExitBadFile when no file or no site is given.
// Needs no window system: main calls it with only a QCoreApplication.
StartChoice readCommandLine(const QStringList &arguments, OutputCatalog &catalog, QTextStream &out,
                            QTextStream &err);

// Writes choice.exportPath from choice.melody, or from choice.sheets (one
// PDF page each, with its file's name; none written when every file was left
// out); 0 on success, kExitBadFile with a line on err for each failure and
// each file left out otherwise. Needs a QGuiApplication.
int runExport(const StartChoice &choice, QTextStream &err);

// Makes choice.batch.dir when it is not there, then writes choice.batch
// (exportAll, with a count line when stderr is a terminal); 0 when every
// file was written, else kExitBadFile.
int runBatchExport(const StartChoice &choice, QTextStream &err);

// Whether the export the choice asks for draws (PNG, PDF) and so needs a
// QGuiApplication; MIDI and sound need only a QCoreApplication.
bool exportPaints(const StartChoice &choice);

// The application an export runs in: offscreen, and a QGuiApplication only
// when it draws. Starting it says nothing about a missing XDG_RUNTIME_DIR.
std::unique_ptr<QCoreApplication> exportApplication(int &argc, char **argv,
                                                    const StartChoice &choice);

}  // namespace onkai
