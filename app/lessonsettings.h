// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lessonoptions.h"
#include "pupil.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class QWidget;

namespace onkai {

// The lesson options chosen last, kept between runs in the group [lesson]
// of a settings file in QSettings' INI form, with the ids of the command line
// and the melody file: "scale", "instrument" and "quarter_ms". A missing or
// unusable entry reads as its default, so a damaged settings file never stops
// the program. The second gives the text for `options`, byte for byte what
// QSettings itself writes for them, with the web edition's address `site`
// last where there is one. The group may also hold "site", the address of
// the school's web edition (set by hand; the program keeps it as it is),
// which the third reads as written, unchecked (empty when missing).
LessonOptions lessonOptionsFromIni(const QByteArray &text);
QByteArray lessonOptionsIni(const LessonOptions &options, const QString &site = {});
QString siteFromIni(const QByteArray &text);

// Who uses this device, as the pupil entered it, in the group [pupil] of the
// same file: "grade", "class", "number" and "name", each only when not
// empty, as quoted strings that QSettings reads as the same text. A part
// that is not isPupilText within its limit reads as empty. The second gives
// the whole file's text: the lesson's group (with `site`), then the pupil's when there is
// anything in it.
PupilName pupilFromIni(const QByteArray &text);
QByteArray settingsIni(const LessonOptions &options, const PupilName &pupil,
                       const QString &site = {});

// The settings file the program keeps for itself (normally
// ~/.config/onkai/onkai.conf). It is read only when it is a regular file of
// at most kMaxBytes; anything else is ignored, said once on standard error,
// and replaced by the first write. Writes go to a thread of their own, so the
// window never waits on the disk. A write changes only the keys whose values
// this object was asked to change (since its read or its last write): the
// file is read again, those keys set, and the whole written atomically (see
// regularfile.h) while no other onkai writes it (a lock on its folder), so
// that two windows open at once keep each other's choices. The first write
// that fails is said once through `failed` (on the thread that made this
// object) and on standard error. Made and used on one thread.
class LessonSettingsFile : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMaxBytes = 64 * 1024;  // far above the few lines kept

    explicit LessonSettingsFile(QString path, QObject *parent = nullptr);
    // Waits for a write under way, so that the last choice is kept.
    ~LessonSettingsFile() override;

    // Where QSettings("onkai", "onkai") keeps its file.
    static QString defaultPath();

    const QString &path() const { return path_; }
    // The "site" entry of the settings file at `path`, unchecked; empty
    // when there is none or the file cannot be read.
    static QString siteIn(const QString &path);
    // Reads the file; the options it holds, and pupil() who uses the device.
    LessonOptions read();
    const PupilName &pupil() const { return knownPupil_; }
    // Keeps the keys in which `options` differ from what was read or
    // written last.
    void write(const LessonOptions &options);
    // The same for the pupil's entry, part by part.
    void writePupil(const PupilName &pupil);
    // Waits until every write asked for so far has ended, or `limit` has
    // passed (a disk that hangs must not hold the program's end for ever).
    void flush(std::chrono::milliseconds limit = std::chrono::milliseconds::max());

signals:
    void failed(const QString &message);

private:
    // The keys to change, each with its newest value.
    struct Changes {
        std::optional<ScaleId> scale;
        std::optional<InstrumentId> instrument;
        std::optional<int> quarterMs;
        std::optional<std::string> grade, group, number, name;
    };

    void writeLoop();
    bool writeChanges(const Changes &changes, QString *why);

    const QString path_;
    LessonOptions known_;   // window thread only: as read or written last
    PupilName knownPupil_;  // the same
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Changes> pending_;  // guarded by mutex_
    bool writing_ = false;            // guarded by mutex_
    bool stopping_ = false;           // guarded by mutex_
    bool failureSaid_ = false;        // window thread only
    std::thread writer_;
};

// Shows what `settings` reports through `failed` in a box over `window` that
// leaves the window usable (not modal), so the lesson goes on. Both must
// outlive the connection; the box deletes itself when closed.
void showSettingsFailures(LessonSettingsFile &settings, QWidget &window);

}  // namespace onkai
