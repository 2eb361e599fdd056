// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "exportformats.h"
#include "lessonoptions.h"

#include <QString>
#include <QStringList>

class QTextStream;

namespace onkai {

// Many melody files written in one form into one folder.
struct BatchExport {
    QString dir;  // an existing folder (runBatchExport makes a missing one)
    ExportKind kind = ExportKind::Midi;
    QStringList files;       // melody files, each written to dir/<its base name>.<suffix>
    LessonOptions defaults;  // for the options a file leaves out
};

// Where `file` is written: dir/<its complete base name>.<the form's suffix>.
QString batchOutputPath(const BatchExport &batch, const QString &file);

// Writes every file of the batch on up to `threads` worker threads (0: one a
// core), each keeping its own synthesizer across its files. A file that
// cannot be read or written, one whose output is itself or another file's
// input, and a later file whose output is the same file as an earlier one's
// (as the file system sees it: through links, or in another case where
// the file system ignores case; see sameTargets), are each
// named in one line on `err`, in the order given, after all others are
// written; the rest are written whatever fails. With `progress`, a line on
// `err` counts the files done as they finish (for a terminal: it rewrites
// itself with a carriage return). Returns the number of files that failed.
// PNG and PDF need a QGuiApplication; call from the thread that made it.
int exportAll(const BatchExport &batch, QTextStream &err, bool progress, int threads = 0);

}  // namespace onkai
