// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "lessonsettings.h"

#include "layout.h"
#include "melodyfile.h"
#include "qtgeometry.h"
#include "regularfile.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMessageBox>
#include <QStandardPaths>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace onkai {

namespace {

// Reads and rewrites the program's small INI settings file without holding up the window. Reading
// goes through one line parser, groupEntries, which feeds the lesson options, the pupil and the
// site. Writing starts on the window's thread, where write and writePupil compare a new value with
// the last known one and merge the differences into the shared pending_. The writer thread takes
// that set, reads the file again under a lock, applies the changes and replaces the file. The
// mutex guards only the hand-over, and flush and the destructor wait for the writer to catch up.
const QString kGroup = QStringLiteral("lesson");
const QString kScaleKey = QStringLiteral("scale");
const QString kInstrumentKey = QStringLiteral("instrument");
const QString kQuarterMsKey = QStringLiteral("quarter_ms");
const QString kSiteKey = QStringLiteral("site");
const QString kPupilGroup = QStringLiteral("pupil");

// The pupil's keys in QSettings' own (sorted) order, with their parts.
struct PupilEntry {
    // The name in the file need not be the member's: the entry "class" holds PupilName::group. The
    // member pointer lets the reader and the writer share this one table.
    QString key;
    std::string PupilName::*part;
    std::size_t maxBytes;
};
// The array's order is the order in which settingsIni writes the keys, so a new entry goes in at
// its sorted place.
const std::array<PupilEntry, 4> kPupilEntries = {{
    {QStringLiteral("class"), &PupilName::group, kMaxPupilShortBytes},
    {QStringLiteral("grade"), &PupilName::grade, kMaxPupilShortBytes},
    {QStringLiteral("name"), &PupilName::name, kMaxPupilNameBytes},
    {QStringLiteral("number"), &PupilName::number, kMaxPupilShortBytes},
}};

// The options from the entries of the group, by key.
LessonOptions lessonOptionsFrom(const QHash<QString, QString> &entries)
{
    // Starts from the defaults and replaces only what passes its own check, so one bad entry
    // leaves the others in force.
    LessonOptions options;
    if (const auto scale = scaleIdFromName(entries.value(kScaleKey).toStdString()))
        options.scale = *scale;
    if (const auto instrument = instrumentIdFromName(entries.value(kInstrumentKey).toStdString()))
        options.instrument = *instrument;
    // toInt gives 0 for text that is no number, so the flag, not the value, tells "abc" from a
    // real 0.
    bool isNumber = false;
    const int ms = entries.value(kQuarterMsKey).toInt(&isNumber);
    if (isNumber && isValidQuarterMs(ms))
        options.quarterMs = ms;
    return options;
}

void say(const QString &line)
{
    // The line goes in as an argument, never as the format, so a percent sign in a path prints as
    // itself.
    std::fprintf(stderr, "onkai: %s\n", qPrintable(line));
}

// A value as QSettings writes a string: bare, or in quotes, where a
// backslash stands before a quote or a backslash that belongs to the text.
QString unquoted(const QString &value)
{
    // The size check keeps a lone quote, which both starts and ends with the same character, from
    // being taken for a quoted string.
    if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"'))
        return value;
    QString out;
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        // Skips the backslash and keeps what follows: "a\"b" between its outer quotes becomes a"b.
        // A backslash directly before the closing quote has nothing left to escape and stays as
        // text.
        if (value.at(i) == u'\\' && i + 2 < value.size())
            ++i;
        out += value.at(i);
    }
    return out;
}

// The "key=value" lines inside "[group]".
QHash<QString, QString> groupEntries(const QByteArray &text, const QString &wanted)
{
    QString group;
    QHash<QString, QString> values;
    for (const QByteArray &raw : text.split('\n')) {
        // Trimming also drops the carriage return of a file saved with Windows line ends.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Passes over lines of other groups, lines with no equals sign (-1) and lines with no key
        // before it (0).
        if (group != wanted || equals <= 0)
            continue;
        // Splits at the first equals sign only, so an address with a query keeps its own. A key
        // given twice keeps its last value.
        values.insert(line.left(equals).trimmed(), unquoted(line.mid(equals + 1).trimmed()));
    }
    return values;
}

// The inverse of unquoted: a"b is written as "a\"b", and each backslash is doubled.
QString quotedForIni(const std::string &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : QString::fromStdString(text)) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

}  // namespace

LessonOptions lessonOptionsFromIni(const QByteArray &text)
{
    // The values kept are plain identifiers and numbers, which QSettings
    // writes unquoted.
    return lessonOptionsFrom(groupEntries(text, kGroup));
}

QString siteFromIni(const QByteArray &text)
{
    return groupEntries(text, kGroup).value(kSiteKey);
}

PupilName pupilFromIni(const QByteArray &text)
{
    const QHash<QString, QString> entries = groupEntries(text, kPupilGroup);
    PupilName pupil;
    for (const PupilEntry &entry : kPupilEntries) {
        // Converted to UTF-8 before the check, so maxBytes counts bytes and not characters: two
        // kanji take 6.
        const std::string value = entries.value(entry.key).toStdString();
        if (isPupilText(value, entry.maxBytes))
            pupil.*entry.part = value;
    }
    return pupil;
}

QByteArray settingsIni(const LessonOptions &options, const PupilName &pupil, const QString &site)
{
    QByteArray text = lessonOptionsIni(options, site);
    // With nothing entered the group is left out altogether, heading included. In the same way an
    // emptied part loses its line below, and reads back as empty.
    if (pupil.empty())
        return text;
    text += "\n[" + kPupilGroup.toUtf8() + "]\n";
    for (const PupilEntry &entry : kPupilEntries) {
        const std::string &value = pupil.*entry.part;
        if (!value.empty())
            text += (entry.key + u'=' + quotedForIni(value) + u'\n').toUtf8();
    }
    return text;
}

QByteArray lessonOptionsIni(const LessonOptions &options, const QString &site)
{
    // Keys in QSettings' own order, so that either writer gives the same file.
    QString text = QStringLiteral("[%1]\n%2=%3\n%4=%5\n%6=%7\n")
                       .arg(kGroup, kInstrumentKey, toQString(instrumentIdName(options.instrument)),
                            kQuarterMsKey, QString::number(options.quarterMs), kScaleKey,
                            toQString(scaleIdName(options.scale)));
    // Appended last because "site" sorts after "scale", which keeps the keys in order.
    if (!site.isEmpty())
        text += kSiteKey + u'=' + site + u'\n';
    return text.toUtf8();
}

QString LessonSettingsFile::siteIn(const QString &path)
{
    // Any refusal to read, a missing file included, gives the same empty answer and prints
    // nothing.
    const RegularRead read = readRegularFile(path, kMaxBytes);
    return read.bytes ? siteFromIni(*read.bytes) : QString();
}

LessonSettingsFile::LessonSettingsFile(QString path, QObject *parent)
    : QObject(parent), path_(std::move(path))
{
    // Started in the body, when every member that writeLoop uses has been built.
    writer_ = std::thread([this] { writeLoop(); });
}

LessonSettingsFile::~LessonSettingsFile()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the writer cannot test its condition, miss the change and then
        // sleep through the notification.
        stopping_ = true;
    }
    changed_.notify_all();
    // The loop returns only once nothing is pending, so this also waits, without limit, for
    // changes not yet begun.
    writer_.join();
}

QString LessonSettingsFile::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/onkai/onkai.conf");
}

LessonOptions LessonSettingsFile::read()
{
    // Cleared first, so that after a failed read the defaults are the baseline that write and
    // writePupil compare against.
    known_ = {};
    knownPupil_ = {};
    const RegularRead read = readRegularFile(path_, kMaxBytes);
    if (read.bytes) {
        knownPupil_ = pupilFromIni(*read.bytes);
        return known_ = lessonOptionsFromIni(*read.bytes);
    }
    const QString shown = escapedForMessage(QDir::toNativeSeparators(path_));
    switch (read.refusal) {
        case RegularRead::Refusal::None:
        // A missing file is the normal state before the first save, so it is not reported.
        case RegularRead::Refusal::Missing:
            break;
        case RegularRead::Refusal::NotRegular:
            say(QStringLiteral("ignoring the settings file %1: not a regular file").arg(shown));
            break;
        case RegularRead::Refusal::TooLarge:
            say(QStringLiteral("ignoring the settings file %1: larger than %2 KiB")
                    .arg(shown)
                    .arg(kMaxBytes / 1024));
            break;
        case RegularRead::Refusal::System:
            say(QStringLiteral("ignoring the settings file %1: %2")
                    .arg(shown, QString::fromLocal8Bit(std::strerror(read.error))));
            break;
    }
    return {};
}

void LessonSettingsFile::write(const LessonOptions &options)
{
    // The baseline moves on here, before the disk is touched, so the next call is compared with
    // this choice even while its write is still waiting.
    const LessonOptions before = std::exchange(known_, options);
    if (before == options)
        return;
    {
        std::lock_guard lock(mutex_);
        // Joins changes that the writer has not taken yet. A new scale, then a quarter of 600 ms,
        // then one of 700, can end up as a single write holding the scale and 700.
        Changes &changes = pending_ ? *pending_ : pending_.emplace();
        if (options.scale != before.scale)
            changes.scale = options.scale;
        if (options.instrument != before.instrument)
            changes.instrument = options.instrument;
        if (options.quarterMs != before.quarterMs)
            changes.quarterMs = options.quarterMs;
    }
    changed_.notify_all();
}

void LessonSettingsFile::writePupil(const PupilName &pupil)
{
    const PupilName before = std::exchange(knownPupil_, pupil);
    if (before == pupil)
        return;
    {
        std::lock_guard lock(mutex_);
        // Uses the same pending_ as write, so lesson and pupil changes can reach the file
        // together.
        Changes &changes = pending_ ? *pending_ : pending_.emplace();
        // An emptied part still differs from the old one and is stored as an engaged optional
        // holding "", which tells the writer to clear it, while nullopt means leave it alone.
        if (pupil.grade != before.grade)
            changes.grade = pupil.grade;
        if (pupil.group != before.group)
            changes.group = pupil.group;
        if (pupil.number != before.number)
            changes.number = pupil.number;
        if (pupil.name != before.name)
            changes.name = pupil.name;
    }
    changed_.notify_all();
}

// Runs on the writer thread without mutex_, so it may use path_, which is const, and its
// arguments, but not known_ or knownPupil_.
bool LessonSettingsFile::writeChanges(const Changes &changes, QString *why)
{
    const QString folder = QFileInfo(path_).absolutePath();
    QDir().mkpath(folder);
    // Another onkai's read, change and write of the same file waits for
    // this one's, and this for it. Without the lock (a folder that cannot
    // be opened) the write still goes ahead.
    const int lock = ::open(encodeFileName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock >= 0) {
        // Tries again when a signal interrupts the wait; any other error goes on without the lock.
        while (::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    // The file is the program's own: a FIFO, a device node or a link to
    // one in its place is removed and a fresh file written.
    removeIfNotRegular(path_);
    // Read only after the lock is held, so it includes what another window has just saved. If that
    // window changed the scale and this one the tempo, both survive.
    const RegularRead read = readRegularFile(path_, kMaxBytes);
    LessonOptions options = read.bytes ? lessonOptionsFromIni(*read.bytes) : LessonOptions{};
    PupilName pupil = read.bytes ? pupilFromIni(*read.bytes) : PupilName{};
    if (changes.scale)
        options.scale = *changes.scale;
    if (changes.instrument)
        options.instrument = *changes.instrument;
    if (changes.quarterMs)
        options.quarterMs = *changes.quarterMs;
    for (const auto &[change, part] :
         {std::pair{&changes.grade, &pupil.grade}, std::pair{&changes.group, &pupil.group},
          std::pair{&changes.number, &pupil.number}, std::pair{&changes.name, &pupil.name}}) {
        // The first star reaches the optional, the second its text.
        if (*change)
            *part = **change;
    }
    // The site's address is the teacher's, written by hand: kept as it is.
    const QString site = read.bytes ? siteFromIni(*read.bytes) : QString();
    // The new text is built from these three values alone, so a further kind of entry has to be
    // read and passed on here as the site is.
    const bool written = writeFileAtomically(path_, settingsIni(options, pupil, site), why);
    // Closing the folder gives up the lock, so it must come after the write.
    if (lock >= 0)
        ::close(lock);
    return written;
}

void LessonSettingsFile::flush(std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    // Both are needed: pending_ is already empty while its changes are being written.
    const auto done = [this] { return !pending_ && !writing_; };
    // The longest duration gets a plain wait, because wait_for would add it to the present time
    // and overflow.
    if (limit == std::chrono::milliseconds::max())
        changed_.wait(lock, done);
    else
        changed_.wait_for(lock, limit, done);
}

void LessonSettingsFile::writeLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return pending_ || stopping_; });
        // Tests pending_ and not stopping_, so a change asked for just before the end is written
        // first and the loop leaves on its next round.
        if (!pending_)
            return;
        const Changes changes = *std::exchange(pending_, std::nullopt);
        // Set before the mutex is released, so flush never finds the work neither pending nor
        // under way.
        writing_ = true;
        // Released during the disk work, so write and writePupil can go on adding changes to a
        // fresh pending_.
        lock.unlock();
        QString why;
        const bool written = writeChanges(changes, &why);
        lock.lock();
        writing_ = false;
        changed_.notify_all();
        if (!written) {
            // Queued to the thread this object lives on, where failureSaid_ and the signal's
            // receivers are used without a lock. If the object is destroyed first, the call is
            // dropped.
            QMetaObject::invokeMethod(
                this,
                [this, why] {
                    if (std::exchange(failureSaid_, true))
                        return;
                    say(QStringLiteral("cannot save the settings to %1: %2")
                            .arg(escapedForMessage(QDir::toNativeSeparators(path_)), why));
                    emit failed(QStringLiteral("設定を保存できませんでした (%1)。\n%2")
                                    .arg(why, escapedForMessage(QDir::toNativeSeparators(path_))));
                },
                Qt::QueuedConnection);
        }
    }
}

void showSettingsFailures(LessonSettingsFile &settings, QWidget &window)
{
    QObject::connect(
        &settings, &LessonSettingsFile::failed, &window, [&window](const QString &message) {
            auto *box =
                new QMessageBox(QMessageBox::Warning, QString::fromUtf8(layout::kWindowTitle),
                                message, QMessageBox::Ok, &window);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setModal(false);
            // show returns at once, where exec would hold the caller until the box is closed;
            // hence the box on the heap that deletes itself.
            box->show();
        });
}

}  // namespace onkai
