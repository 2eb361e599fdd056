// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// Handing the melody in: each export read back by a reader the program did
// not write (midicsv for MIDI, pitch detection on the WAV's samples, the PNG
// decoder, poppler for the PDF), against what the window itself plays and
// shows; the print dialog over a PDF printer; and `onkai --export` run with
// no display and no sound device, with its exit codes.
#include "batchexport.h"
#include "commandline.h"
#include "filecontrols.h"
#include "formfixture.h"
#include "lessonpage.h"
#include "melodyfile.h"
#include "melodylink.h"
#include "modalanswerer.h"
#include "outputcatalog.h"
#include "phrase.h"
#include "qtgeometry.h"
#include "staffcanvas.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>

#include <sys/mount.h>
#include <sys/statvfs.h>

using namespace onkai;
using onkai::test::FormFixture;
using onkai::test::ModalAnswerer;

namespace {

// Runs the built program as a child process to export melodies, reads the results back, and
// compares them with a window (FormFixture) or staff image made inside the test process.
// initTestCase must come first, as it writes the sample melody that later cases export or copy.
// Child processes go through RunTool, which returns exit code and both output streams in a Run.
// Note lists are the common form for comparing MIDI ticks with played milliseconds, while sound
// and page checks work on decoded samples and grey levels. Cases that share dir_ leave their files
// there, so the names they choose must not clash.
constexpr int kToolTimeoutMs = 120'000;
// Together with 25.4 mm to the inch this turns page millimetres into pixels: 100 / 25.4 is about
// 3.94 pixels per mm. Rendering and cropping must both use it, or the staff would be cut out of
// the wrong place.
constexpr int kPageDpi = 100;  // the PDF pages are looked at at this resolution

// Each row, rests and an empty slot (which plays C4), both note values.
constexpr std::array<int, kSlotCount> kSample = {1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 2};

// The unit depends on where the note was read: ticks from a MIDI file, milliseconds from the
// recorded output. Two lists can be compared only after one has been converted, 480 ticks being
// 400 ms at the default tempo.
struct Note {
    int key;
    qint64 start;  // ticks, or ms
    qint64 length;
    friend bool operator==(const Note &, const Note &) = default;
};

// For log lines: key 69 from 0 lasting 400 becomes "69@0+400", with notes separated by spaces.
QString Describe(const QList<Note> &notes)
{
    QStringList parts;
    for (const Note &n : notes)
        parts << QStringLiteral("%1@%2+%3").arg(n.key).arg(n.start).arg(n.length);
    return parts.join(u' ');
}

// Pairs note-ons with the velocity-0 note-on that silences them; a velocity
// 0 for a key that is not sounding (a rest's) is no note.
QList<Note> PairNotes(const QList<std::tuple<qint64, int, int>> &events)
{
    // The result is in note-on order. For example (0, 60, 127) then (400, 60, 0) gives key 60 from
    // 0 with length 400. A note whose silencing event never comes keeps length 0, and so does an
    // earlier note whose key is struck again before it was silenced.
    QList<Note> notes;
    // Maps a sounding key to its note's index, not to a pointer, because appending may move the
    // list's elements.
    QHash<int, qsizetype> sounding;
    for (const auto &[time, key, velocity] : events) {
        if (velocity > 0) {
            // The size before the append is the index the new note is about to get, so this line
            // has to come first.
            sounding.insert(key, notes.size());
            notes.append({key, time, 0});
        } else if (sounding.contains(key)) {
            // take() also removes the key, so a second velocity 0 for it finds nothing and cannot
            // stretch a note that has already ended.
            Note &note = notes[sounding.take(key)];
            note.length = time - note.start;
        }
    }
    return notes;
}

// The four-bar button's notes as the window sends them, in ms from the first.
QList<Note> PlayedNotes(const std::array<int, kSlotCount> &choices)
{
    // Default lesson options are applied whatever the caller is testing, so the times are those of
    // a 400 ms quarter. The tests that use this rely on that when they convert ticks or look up
    // samples.
    FormFixture f;
    f.window.Load();
    f.window.applyMelody({choices, {}, {}});
    // Drops whatever loading and applying the melody sent, so that the first message left belongs
    // to the button and can serve as time zero.
    f.out.clearMessages();
    f.window.Command3_Click();
    QList<std::tuple<qint64, int, int>> events;
    // Every time is taken from this first message, so the button must have sent at least one.
    // Nanoseconds are then rounded to whole milliseconds: 400,300,000 ns after the first becomes
    // 400.
    const qint64 t0 = f.out.messages().at(0).timeNs;
    for (const RecordingOut::Message &m : f.out.messages())
        events.append({std::llround((m.timeNs - t0) / 1e6), m.bytes[1], m.bytes[2]});
    return PairNotes(events);
}

// The exit code stays at -1 when the program could not start, ran out of time or crashed, so a
// comparison with any expected code from 0 up fails.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program without any display or audio server to reach.
Run RunTool(const QString &program, const QStringList &arguments, bool offscreen = false)
{
    // Starts from the test's own environment, so PATH and locale carry over, and then takes away
    // or redirects what leads to a display or a sound server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // The platform variable was removed just above, so a window can open only for a caller that
    // asks for the offscreen platform.
    if (offscreen)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/onkai-no-pulse"));
    // One empty folder serves all calls and lasts until the test program exits. Sockets kept in
    // the user's real runtime folder are out of the child's reach this way.
    static QTemporaryDir runtimeDir;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run run;
    // Both waits block. On a failure of either the child is killed and then waited for, so that it
    // is gone before the caller looks at its files; the text put in err is what the caller's
    // failure message shows.
    if (!process.waitForStarted() || !process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = program + QStringLiteral(" did not run to its end");
        return run;
    }
    // QProcess's exit code means something only after a normal exit; a crash is reported as -1
    // instead.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString Onkai()
{
    // The program is expected beside the test binary, so the one from the same build is tested and
    // not one installed on the PATH.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/onkai");
}

QString Tool(const char *name)
{
    // Empty when the tool is not on the PATH; the tests that skip themselves check for that.
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Gives only success or failure; the reason in the error text is dropped. A caller that wants it
// shown calls writeMelodyFile itself.
bool WriteMelody(const QString &path, const MelodyFile &melody)
{
    QString error;
    return writeMelodyFile(path, melody, &error);
}

// A page of a PDF as poppler draws it.
QImage RenderPage(const QString &pdf, const QString &stem)
{
    // With -singlefile poppler writes exactly stem + ".png", without a page number, and stops
    // after one page. Should it fail, the warning gives the reason and the image read is null,
    // unless a file of that name was already there.
    const Run run = RunTool(Tool("pdftoppm"),
                            {QStringLiteral("-r"), QString::number(kPageDpi),
                             QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, stem});
    if (run.exitCode != 0)
        qWarning("pdftoppm: %s", qPrintable(run.err));
    return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

double Grey(QRgb c)
{
    // A plain mean of the three channels from 0 to 255, without weights for brightness: pure red
    // gives 85. Paper and ink are near 255 and 0 either way.
    return (qRed(c) + qGreen(c) + qBlue(c)) / 3.0;
}

// Power of `frequency` in samples [from, to) of a mono signal (Goertzel).
double Power(const std::vector<float> &samples, qint64 from, qint64 to, double frequency,
             double rate)
{
    // The angle the tested frequency advances per sample. The recurrence below keeps just the two
    // last states, so one frequency costs one pass and no transform. The range must lie inside the
    // samples, as the indexing is not checked.
    const double w = 2 * std::numbers::pi * frequency / rate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (qint64 i = from; i < to; ++i) {
        const double s0 = samples[static_cast<size_t>(i)] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The squared magnitude, not divided by the number of samples: values can be compared between
    // frequencies over the same range, but not between ranges of different length.
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The key, among those around the grid's, whose fundamental is loudest.
int LoudestKey(const std::vector<float> &samples, qint64 from, qint64 to, double rate)
{
    // Tries each semitone from 55 to 80, with key 69 at 440 Hz and a factor of 2^(1/12) per step,
    // so key 60 is tested at about 261.6 Hz. The starting power of -1 lies below any real one, so
    // silence yields 55, the first key tried, and not -1.
    int best = -1;
    double bestPower = -1;
    for (int key = 55; key <= 80; ++key) {
        const double power =
            Power(samples, from, to, 440.0 * std::pow(2.0, (key - 69) / 12.0), rate);
        if (power > bestPower) {
            bestPower = power;
            best = key;
        }
    }
    return best;
}

// Reads up to four bytes as an unsigned number, lowest byte first: 34 12 in hex gives 0x1234.
// Going down from the last byte lets each step shift the higher bytes up. The cast to quint8 keeps
// a byte of 0x80 or more from being sign-extended over the others. The caller makes sure that the
// bytes exist.
quint32 LittleEndian(const QByteArray &bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<quint8>(bytes[at + i]);
    return value;
}

// A sound file as libsndfile reads it back, channels interleaved.
struct Sound {
    // A file that could not be read leaves rate and channels at 0 and no samples; frames() then
    // gives 0 and does not divide by zero.
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;
    qint64 frames() const { return channels ? qint64(samples.size()) / channels : 0; }
};

Sound ReadSound(const QString &path)
{
    // libsndfile wants this structure cleared before a file is opened for reading.
    SF_INFO info = {};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    Sound sound;
    if (!file) {
        // With no handle to ask, a null pointer makes libsndfile report why the last open failed.
        qWarning("libsndfile: %s", sf_strerror(nullptr));
        return sound;
    }
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    // Room is made for the frames the header promises, then the vector is cut to the frames really
    // decoded, which may be fewer. Without the cut, frames() would count zeros that were never in
    // the file.
    sound.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sound.samples.resize(static_cast<size_t>(
        sf_readf_float(file, sound.samples.data(), info.frames) * info.channels));
    sf_close(file);
    return sound;
}

// Root mean square of frames [from, to) of both channels, `b` shifted by `lag` frames.
double Rms(const Sound &a, qint64 from, qint64 to)
{
    // The index walks interleaved samples of a stereo sound, frame n being samples 2n and 2n + 1,
    // hence the factor 2 in both bounds and in the divisor. An empty range gives 0, since the
    // divisor is held at 1 or more.
    double sum = 0;
    for (qint64 i = 2 * from; i < 2 * to; ++i)
        sum += double(a.samples[size_t(i)]) * a.samples[size_t(i)];
    return std::sqrt(sum / double(std::max<qint64>(1, 2 * (to - from))));
}

// The residual of `b` against `a` over frames [from, to), with `b` read
// `lag` frames later, relative to `a`'s level there.
double Residual(const Sound &a, const Sound &b, qint64 lag, qint64 from, qint64 to)
{
    // 0 means identical, and 0.1 means that the difference has a tenth of the level of `a`. The
    // caller keeps from + lag at 0 or above and to + lag within `b`; `a` must not be silent in the
    // range, since its power is the divisor. Both sounds must be stereo.
    double difference = 0, signal = 0;
    for (qint64 i = 2 * from; i < 2 * to; ++i) {
        const double x = a.samples[size_t(i)];
        const double d = b.samples[size_t(i + 2 * lag)] - x;
        difference += d * d;
        signal += x * x;
    }
    return std::sqrt(difference / signal);
}

}  // namespace

// Qt Test calls each private slot in this order, initTestCase before the others. A slot ending in
// _data fills a table, and the slot of the same name then runs once for each row and fetches the
// columns by name.
class TestExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void midiFileHoldsWhatTheFourBarButtonPlays_data();
    void midiFileHoldsWhatTheFourBarButtonPlays();
    void midiTrackIsNamedAfterTheMelodyFile_data();
    void midiTrackIsNamedAfterTheMelodyFile();
    void wavSoundsEachPitchAtItsTime();
    void compressedSoundIsTheWavs_data();
    void compressedSoundIsTheWavs();
    void pngIsTheWindowsStaff_data();
    void pngIsTheWindowsStaff();
    void pdfIsTheLessonPage();
    void printingThroughTheDialogGivesTheSamePage();
    void exportCommandExitCodes_data();
    void exportCommandExitCodes();
    void fileOnTheCommandLineIsTheStartingMelody();
    void pageNamesTheLesson_data();
    void pageNamesTheLesson();
    void classSetIsOnePagePerFile();
    void sheetCarriesTheLinkWhereTheSiteIsKnown();
    void fullDiskKeepsTheEarlierPdf_data();
    void fullDiskKeepsTheEarlierPdf();
    void exportNeverOverwritesItsInput_data();
    void exportNeverOverwritesItsInput();
    void batchWritesEveryFileItCan_data();
    void batchWritesEveryFileItCan();
    void batchCommandRefusesWhatItCannotDo_data();
    void batchCommandRefusesWhatItCannotDo();
    void batchCountsTheFilesDone();

private:
    // Shared by the cases and removed with the test object. Cases that need to count or list files
    // make a folder of their own instead.
    QTemporaryDir dir_;
    // Written once by initTestCase with default options. Later cases pass it to the program as
    // input, copy it, or read it as the reference for unchanged contents.
    QString sampleFile_;
};

void TestExport::initTestCase()
{
    // A failure here makes Qt Test skip the remaining cases, which would otherwise all fail for
    // want of the sample file.
    QVERIFY(dir_.isValid());
    sampleFile_ = dir_.filePath(QStringLiteral("sample.onkai"));
    QVERIFY(WriteMelody(sampleFile_, {kSample, {}, {}}));
}

void TestExport::midiFileHoldsWhatTheFourBarButtonPlays_data()
{
    // Two lessons that differ in scale, instrument and tempo. The default one must write no
    // program change at all, while the koto one must write 107 and a tempo of 600 ms.
    QTest::addColumn<LessonOptions>("options");
    QTest::addColumn<int>("program");  // -1: no program change
    QTest::newRow("piano at 400 ms") << LessonOptions{} << -1;
    QTest::newRow("koto at 600 ms")
        << LessonOptions{ScaleId::Minyo, InstrumentId::Koto, 600} << 107;
}

void TestExport::midiFileHoldsWhatTheFourBarButtonPlays()
{
    // Exports through the command line, turns the file into text with midicsv, and splits that
    // into note events and everything else. The rest must match an exact list; the notes must
    // match what the window's button sends.
    QFETCH(LessonOptions, options);
    QFETCH(int, program);
    if (Tool("midicsv").isEmpty())
        QSKIP("midicsv is not installed (tools/install-deps.sh installs it)");

    // The row's name becomes the file name, which keeps the rows' files apart and is also the
    // track title expected below.
    const QString input = dir_.filePath(QStringLiteral("%1.onkai").arg(QTest::currentDataTag()));
    const QString output = dir_.filePath(QStringLiteral("%1-out.mid").arg(QTest::currentDataTag()));
    QVERIFY(WriteMelody(input, {kSample, options, {}}));
    const Run exported = RunTool(Onkai(), {QStringLiteral("--export"), output, input});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));

    const Run csv = RunTool(Tool("midicsv"), {output});
    QVERIFY2(csv.exitCode == 0, qPrintable(csv.err));
    // Holds every event that is neither a note-on nor a track or file mark. An event nobody
    // expects, such as a real note-off, therefore ends up here and fails the comparison.
    QStringList header;
    QList<std::tuple<qint64, int, int>> events;
    for (const QString &line : csv.out.split(u'\n', Qt::SkipEmptyParts)) {
        // A midicsv line reads track, time, type, then the type's own values, as in "1, 0,
        // Note_on_c, 0, 60, 127": f[1] is the tick, f[4] the key and f[5] the velocity. value(2)
        // gives an empty string for a line that is too short.
        const QStringList f = line.split(QStringLiteral(", "));
        const QString type = f.value(2);
        if (type == u"Note_on_c") {
            QCOMPARE(f.value(3), QStringLiteral("0"));  // channel 1
            events.append({f[1].toLongLong(), f[4].toInt(), f[5].toInt()});
        } else if (type != u"Start_track" && type != u"End_track" && type != u"End_of_file") {
            // Leaves out track and time, so "0, 0, Header, 0, 1, 480" becomes "Header,0,1,480":
            // format 0, one track, 480 ticks to the quarter. The tempo is compared in microseconds
            // per quarter, 400 ms being 400000.
            header << f.mid(2).join(u',');
        }
    }
    // The track is named after the melody's file.
    QStringList expectedHeader{QStringLiteral("Header,0,1,480"),
                               QStringLiteral("Title_t,\"%1\"").arg(QTest::currentDataTag()),
                               QStringLiteral("Tempo,%1").arg(options.quarterMs * 1000),
                               QStringLiteral("Time_signature,4,2,24,8")};
    // Appended last because the order of the list is compared as well: the program change has to
    // follow the time signature in the file.
    if (program >= 0)
        expectedHeader << QStringLiteral("Program_c,0,%1").arg(program);
    QCOMPARE(header, expectedHeader);
    // The phrase opens with a sounding note. With no events at all, value(0) gives a tuple of
    // zeros and the check fails instead of reading past the list.
    QCOMPARE(std::get<2>(events.value(0)), 127);

    // The same keys, lengths and order as the button plays; 480 ticks are
    // the button's 400 ms quarter. Each of the button's waits may run over by
    // a millisecond or two, and the starts add up the overruns.
    const QList<Note> played = PlayedNotes(kSample);
    // Ticks do not depend on the tempo, so the koto row at 600 ms can be held against the same 400
    // ms performance as the default row.
    const QList<Note> inFile = PairNotes(events);
    qInfo("in the file (ticks): %s", qPrintable(Describe(inFile)));
    qInfo("played (ms): %s", qPrintable(Describe(played)));
    // Has to hold before the loop, which indexes both lists with one counter.
    QCOMPARE(inFile.size(), played.size());
    constexpr qint64 kOverrunMs = 2;
    for (qsizetype i = 0; i < inFile.size(); ++i) {
        QCOMPARE(inFile[i].key, played[i].key);
        // 480 ticks become 400 ms and 240 become 200. A length involves a single wait and gets the
        // bare tolerance; a start has all earlier waits behind it and gets the tolerance times the
        // number of steps.
        QVERIFY(std::abs(inFile[i].length * 400 / 480 - played[i].length) <= kOverrunMs);
        QVERIFY(std::abs(inFile[i].start * 400 / 480 - played[i].start) <=
                kOverrunMs * kFourBarSteps);
    }
    QCOMPARE(played.size(), 19);  // 5 printed A4s and the 14 slots
    // Every velocity is 127 or 0, as the button sends them.
    for (const auto &event : events)
        QVERIFY(std::get<2>(event) == 127 || std::get<2>(event) == 0);
}

void TestExport::midiTrackIsNamedAfterTheMelodyFile_data()
{
    QTest::addColumn<bool>("window");    // exported from the window, else by --export
    QTest::addColumn<bool>("opened");    // the melody came from 旋律.onkai
    QTest::addColumn<QString>("track");  // the track's name; empty: none
    QTest::newRow("window, from a file") << true << true << QStringLiteral("旋律");
    // A melody that was never opened from a file has no name to pass on, so the expected string is
    // empty and the track must not begin with a name event.
    QTest::newRow("window, no file yet") << true << false << QString();
    QTest::newRow("command line") << false << true << QStringLiteral("旋律");
}

void TestExport::midiTrackIsNamedAfterTheMelodyFile()
{
    // Looks at the file's raw bytes, without midicsv. The output has a different name from the
    // melody, so a title taken from the output's name would be noticed.
    QFETCH(bool, window);
    QFETCH(bool, opened);
    QFETCH(QString, track);
    QTemporaryDir dir;
    const QString melody = dir.filePath(QStringLiteral("旋律.onkai"));
    QVERIFY(WriteMelody(melody, {kSample, {}, {}}));
    // Named otherwise in the dialog, as a pupil hands it in.
    const QString output = dir.filePath(QStringLiteral("提出_3組.mid"));
    if (window) {
        // In the row without a file the window exports what it holds after loading; only the
        // missing name matters there.
        FormFixture f;
        f.window.Load();
        if (opened)
            QVERIFY(f.window.fileControls()->open(melody));
        QVERIFY(f.window.fileControls()->exportTo(output));
    } else {
        const Run run = RunTool(Onkai(), {QStringLiteral("--export"), output, melody});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    }
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The header (14 bytes) and the track's (8); a name is the track's
    // first event, at time 0.
    constexpr qsizetype kFirstEvent = 22;
    // Makes sure that the length byte at index 25 exists, and at least one byte after it.
    QVERIFY(bytes.size() > kFirstEvent + 4);
    QString named;
    // The three bytes are a delta time of 0, the mark of a meta event and the type for a track
    // name. The size 3 is passed because the literal begins with a zero byte, which would
    // otherwise end it. One length byte follows, then the UTF-8 text: 旋律 takes 6 bytes, from index
    // 26 to 31. Any other first event leaves the name empty.
    if (bytes.mid(kFirstEvent, 3) == QByteArray("\x00\xff\x03", 3))
        named = QString::fromUtf8(bytes.mid(kFirstEvent + 4, quint8(bytes[kFirstEvent + 3])));
    QCOMPARE(named, track);
}

void TestExport::wavSoundsEachPitchAtItsTime()
{
    // Checks the header byte by byte, then the loudness, then the end of the sound, and finally
    // the pitch of each note at the time the window plays it.
    const QString output = dir_.filePath(QStringLiteral("sample.wav"));
    const Run exported = RunTool(Onkai(), {QStringLiteral("--export"), output, sampleFile_});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));

    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    // The header read below takes 44 bytes, with the samples straight after it. This check comes
    // first so that the fixed offsets stay inside the array.
    QVERIFY(wav.size() > 44);
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(LittleEndian(wav, 20, 2), 1u);   // PCM
    QCOMPARE(LittleEndian(wav, 22, 2), 2u);   // stereo
    QCOMPARE(LittleEndian(wav, 34, 2), 16u);  // bits
    const double rate = LittleEndian(wav, 24, 4);
    QCOMPARE(wav.mid(36, 4), QByteArray("data"));
    // A frame is two channels of two bytes, hence the 4. The next check wants the data to run
    // exactly to the end of the file, so no further chunk may follow.
    const qint64 frames = LittleEndian(wav, 40, 4) / 4;
    QCOMPARE(44 + frames * 4, qint64(wav.size()));

    // The two channels are averaged and scaled at once: left and right both at 16384 give 32768 /
    // 65536 = 0.5.
    std::vector<float> mono(static_cast<size_t>(frames));
    for (qint64 i = 0; i < frames; ++i) {
        // LittleEndian returns an unsigned value; the cast to 16 bits brings the sign back, so FF
        // FF is -1 and not 65535.
        const auto left = static_cast<qint16>(LittleEndian(wav, 44 + 4 * i, 2));
        const auto right = static_cast<qint16>(LittleEndian(wav, 46 + 4 * i, 2));
        mono[static_cast<size_t>(i)] = (left + right) / 65536.0f;
    }
    // The loudest sample is at -1 dBFS.
    int peak = 0;
    for (qint64 i = 0; i < 2 * frames; ++i)
        peak = std::max(peak, std::abs(int(static_cast<qint16>(LittleEndian(wav, 44 + 2 * i, 2)))));
    // -1 dBFS is a factor of about 0.891, and 0.891 of 32767 rounds to 29204. The match is exact,
    // so neither a louder nor a quieter peak passes.
    QCOMPARE(peak, int(std::lround(std::pow(10.0, -1.0 / 20) * 32767)));

    // The whole phrase and a release tail, which has died away at the end.
    const qint64 phraseFrames = static_cast<qint64>(6.4 * rate);
    // 6.4 s is four bars of four quarters at 400 ms. Being longer than that proves that there is
    // some tail after the last note.
    QVERIFY2(frames > phraseFrames, qPrintable(QString::number(frames)));
    // Takes the last 10 ms of the file; a level of 0.01 or more there would mean that the sound
    // was cut off while still audible.
    float lastPeak = 0;
    for (qint64 i = frames - static_cast<qint64>(0.01 * rate); i < frames; ++i)
        lastPeak = std::max(lastPeak, std::fabs(mono[static_cast<size_t>(i)]));
    QVERIFY2(lastPeak < 0.01f, qPrintable(QString::number(lastPeak)));

    // Each note's pitch in its own time, away from its attack and release.
    for (const Note &note : PlayedNotes(kSample)) {
        // Skips 30 ms at the start and 10 ms at the end of each note: one from 800 ms lasting 400
        // ms is examined from 830 to 1190 ms. The neighbouring notes' pitches stay out of the
        // measurement that way.
        const auto from = static_cast<qint64>((note.start + 30) * rate / 1000);
        const auto to = static_cast<qint64>((note.start + note.length - 10) * rate / 1000);
        QCOMPARE(LoudestKey(mono, from, to, rate), note.key);
    }
}

void TestExport::compressedSoundIsTheWavs_data()
{
    // One row per compressed form. The FLAC row allows no extra frames, which also reduces the
    // search for a delay to the single try at 0; the lossy rows may be off by 960 frames, 20 ms at
    // 48 kHz.
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<qint64>("extraFrames");  // at most this many more (or fewer) than the WAV
    QTest::addColumn<double>("residual");     // the largest difference, relative to the level
    QTest::addColumn<double>("ratio");        // the largest size against the WAV's
    QTest::newRow("FLAC, lossless") << QStringLiteral("flac") << qint64(0) << 1e-4 << 0.5;
    // A lossy coder may add a little delay and padding of its own (at most
    // 20 ms here); libsndfile takes its own coders' out when it reads.
    QTest::newRow("Ogg Opus") << QStringLiteral("opus") << qint64(960) << 0.15 << 0.1;
    QTest::newRow("MP3") << QStringLiteral("mp3") << qint64(960) << 0.15 << 0.1;
}

void TestExport::compressedSoundIsTheWavs()
{
    QFETCH(QString, suffix);
    QFETCH(qint64, extraFrames);
    QFETCH(double, residual);
    QFETCH(double, ratio);

    // Each row exports the WAV afresh under the same name, so a row can be run alone.
    const QString wavPath = dir_.filePath(QStringLiteral("compare.wav"));
    const QString path = dir_.filePath(QStringLiteral("compare.") + suffix);
    for (const QString &out : {wavPath, path}) {
        const Run exported = RunTool(Onkai(), {QStringLiteral("--export"), out, sampleFile_});
        QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    }
    const Sound wav = ReadSound(wavPath);
    const Sound sound = ReadSound(path);
    // Comes before the level and residual are computed, as both take two interleaved channels for
    // granted. A file that could not be read fails here with 0 channels.
    QCOMPARE(sound.channels, 2);
    QCOMPARE(sound.rate, wav.rate);
    qInfo("%s: %lld bytes against the WAV's %lld, %lld frames against %lld", qPrintable(suffix),
          QFileInfo(path).size(), QFileInfo(wavPath).size(), sound.frames(), wav.frames());
    QVERIFY(std::abs(sound.frames() - wav.frames()) <= extraFrames);
    QVERIFY(QFileInfo(path).size() <= ratio * QFileInfo(wavPath).size());

    // Over the phrase's first two bars, where every note sounds: the same
    // level, and the same sound once any coder's delay is taken out.
    const qint64 from = wav.rate / 10;
    // Eight quarters of 400 ms end at 3.2 s. The start at 0.1 s leaves room for looking backwards:
    // at 48 kHz that is frame 4800, and the search goes back 960 at most.
    const qint64 to = static_cast<qint64>(3.2 * wav.rate);
    // The level difference in decibels. The limit of 0.5 dB below is a factor of about 1.06 either
    // way. It is checked apart from the residual, so a wrong loudness is reported as such.
    const double levelDb = 20 * std::log10(Rms(sound, from, to) / Rms(wav, from, to));
    qint64 lag = 0;
    double best = Residual(wav, sound, 0, from, to);
    // Tries every delay the row allows and keeps the one with the least difference. Each try is a
    // full pass over the range, up to 1921 passes for the lossy rows. As only a smaller residual
    // replaces the best, a tie keeps the earlier value, starting with no delay.
    for (qint64 shift = -extraFrames; shift <= extraFrames; ++shift) {
        const double r = Residual(wav, sound, shift, from, to);
        if (r < best) {
            best = r;
            lag = shift;
        }
    }
    qInfo("%s: level %+.3f dB, residual %.4f at a delay of %lld frames", qPrintable(suffix),
          levelDb, best, lag);
    QVERIFY2(std::abs(levelDb) < 0.5, qPrintable(QString::number(levelDb)));
    QVERIFY2(best <= residual, qPrintable(QString::number(best)));
}

void TestExport::pngIsTheWindowsStaff_data()
{
    QTest::addColumn<ScaleId>("scale");
    QTest::newRow("minyo") << ScaleId::Minyo;
    QTest::newRow("ryukyu, sharps drawn") << ScaleId::Ryukyu;
}

void TestExport::pngIsTheWindowsStaff()
{
    // Gets the same staff in three ways and wants them equal pixel for pixel: the image the window
    // shows, the PNG the window exports, and the PNG the command line makes from a melody file.
    QFETCH(ScaleId, scale);
    const LessonOptions options{scale, InstrumentId::Piano, kDefaultQuarterMs};
    const QString melodyFile =
        dir_.filePath(QStringLiteral("%1.onkai").arg(toQString(scaleIdName(scale))));
    QString error;
    QVERIFY2(writeMelodyFile(melodyFile, {kSample, options, {}}, &error), qPrintable(error));

    FormFixture f(FormFixture::DefaultPictureDir(), 1, options);
    f.window.Load();
    // Enters the melody as clicks on the grid instead of applying it. A choice of 0 is an empty
    // slot and gets no click; others count from 1 while rows count from 0, so choice 3 in slot 2
    // is clicked at gridIndex(2, 2).
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (kSample[static_cast<size_t>(slot)] != 0)
            f.window.Command4_Click(
                static_cast<qint16>(gridIndex(slot, kSample[static_cast<size_t>(slot)] - 1)));
    }
    // All three images are brought to one pixel format first, since QImage also counts images of
    // different formats as unequal.
    const QImage window = f.window.staff().image().convertToFormat(QImage::Format_RGB32);

    const QString fromWindow = dir_.filePath(QStringLiteral("window.png"));
    QVERIFY(f.window.fileControls()->exportTo(fromWindow));
    QCOMPARE(QImage(fromWindow).convertToFormat(QImage::Format_RGB32), window);

    const QString fromCommand = dir_.filePath(QStringLiteral("command.png"));
    const Run exported = RunTool(Onkai(), {QStringLiteral("--export"), fromCommand, melodyFile});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    QCOMPARE(QImage(fromCommand).convertToFormat(QImage::Format_RGB32), window);
}

void TestExport::pdfIsTheLessonPage()
{
    for (const char *tool : {"pdftoppm", "pdfinfo", "pdftotext"}) {
        if (Tool(tool).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (tools/install-deps.sh installs "
                                            "poppler-utils)")
                                 .arg(QLatin1String(tool))));
    }
    // Checked in three steps: page count and size from pdfinfo, the words from pdftotext, and the
    // staff's notes from a rendering of the page.
    const QString pdf = dir_.filePath(QStringLiteral("sample.pdf"));
    const Run exported = RunTool(Onkai(), {QStringLiteral("--export"), pdf, sampleFile_});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));

    const Run info = RunTool(Tool("pdfinfo"), {pdf});
    // The line break in the pattern ends the number, so a count such as 10 does not pass as 1.
    QVERIFY2(info.out.contains(QRegularExpression(QStringLiteral("Pages: +1\n"))),
             qPrintable(info.out));
    // A4 landscape: 842 points wide, 595 high.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size: +([0-9.]+) x ([0-9.]+) pts \\(A4\\)"))
            .match(info.out);
    QVERIFY2(size.hasMatch(), qPrintable(info.out));
    QCOMPARE(qRound(size.captured(1).toDouble()), 842);
    QCOMPARE(qRound(size.captured(2).toDouble()), 595);
    // The "-" sends the text to standard output, where RunTool collects it, and no text file is
    // made.
    const Run text = RunTool(Tool("pdftotext"), {pdf, QStringLiteral("-")});
    for (const char *words : {"日本の音階を使って旋律を作ろう。", "名前", "日付"})
        QVERIFY2(text.out.contains(QString::fromUtf8(words)), qPrintable(text.out));

    // On the page, where the staff stands, the notes are this melody's: its
    // note pixels match the melody's staff, not the bare staff's.
    const QImage page = RenderPage(pdf, dir_.filePath(QStringLiteral("sample-page")));
    QVERIFY(!page.isNull());
    // Pixels per millimetre on the rendered page. The staff's place is given in millimetres from
    // the page's corner and is rounded to whole pixels for cropping.
    const double k = kPageDpi / 25.4;
    const QRect place(qRound(page::kStaffMm.x() * k), qRound(page::kStaffMm.y() * k),
                      qRound(page::kStaffMm.width() * k), qRound(page::kStaffMm.height() * k));
    const QImage drawn = page.copy(place);
    // Brings a reference staff to the size and format of the cropped area, so that pixels can be
    // compared one to one.
    const auto scaled = [&place](const QImage &image) {
        return image.convertToFormat(QImage::Format_RGB32)
            .scaled(place.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage melody = scaled(staffImage(kSample, ScaleId::Minyo));
    // An empty list of choices is zero in every slot: the staff as drawn before any pick. It
    // serves as the counter-example, for the page has to be nearer to the melody than to this.
    const QImage bare = scaled(staffImage({}, ScaleId::Minyo));
    double toMelody = 0, toBare = 0;
    int notePixels = 0;
    for (int y = 0; y < place.height(); ++y) {
        for (int x = 0; x < place.width(); ++x) {
            const double m = Grey(melody.pixel(x, y));
            const double b = Grey(bare.pixel(x, y));
            // Pixels that look alike on both references, such as paper and staff lines, say
            // nothing about the notes and are left out. What remains is where picked notes make a
            // difference of at least 64 grey levels.
            if (std::fabs(m - b) < 64)
                continue;
            // Where the melody is black (0), the bare staff white (255) and the page 20, toMelody
            // grows by 20 and toBare by 235.
            const double d = Grey(drawn.pixel(x, y));
            toMelody += std::fabs(d - m);
            toBare += std::fabs(d - b);
            ++notePixels;
        }
    }
    qInfo("note pixels %d: off by %.0f from the melody's staff, %.0f from the bare staff",
          notePixels, toMelody, toBare);
    // The ratio below means little over a handful of pixels, so a minimum number must have been
    // compared. This also shows that the two references really differ.
    QVERIFY2(notePixels > 200, qPrintable(QString::number(notePixels)));
    QVERIFY2(
        toMelody < 0.25 * toBare,
        qPrintable(
            QStringLiteral("%1 vs %2 over %3 pixels").arg(toMelody).arg(toBare).arg(notePixels)));
}

void TestExport::printingThroughTheDialogGivesTheSamePage()
{
    if (Tool("pdftoppm").isEmpty())
        QSKIP("pdftoppm is not installed (tools/install-deps.sh installs poppler-utils)");
    // The exported page is the reference; the same melody is then printed from a window through
    // the dialog, and both PDFs are rendered at one resolution and compared.
    const QString exported = dir_.filePath(QStringLiteral("exported.pdf"));
    const QString printed = dir_.filePath(QStringLiteral("printed.pdf"));
    const Run run = RunTool(Onkai(), {QStringLiteral("--export"), exported, sampleFile_});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    FormFixture f;
    f.window.Load();
    f.window.applyMelody({kSample, {}, {}});
    // A printer that prints into a PDF file, chosen in the real print dialog.
    QPrinter printer(QPrinter::HighResolution);
    // Output format and file name are set before the dialog opens, so accepting it unchanged
    // prints into this file and no real printer is needed.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    // Set up before printWith, which does not return until the dialog has been answered. A QVERIFY
    // that fails in here leaves just the lambda, not the test function, so the count of dialogs is
    // checked again afterwards.
    ModalAnswerer answerer([](QDialog *dialog) {
        QVERIFY(qobject_cast<QPrintDialog *>(dialog));
        dialog->accept();
    });
    QVERIFY(f.window.fileControls()->printWith(printer));
    QCOMPARE(answerer.dialogs, 1);
    QVERIFY(QFileInfo(printed).size() > 0);

    const QImage a = RenderPage(exported, dir_.filePath(QStringLiteral("exported-page")));
    const QImage b = RenderPage(printed, dir_.filePath(QStringLiteral("printed-page")));
    QVERIFY(!a.isNull());
    // Equal sizes are needed before the loops, which read both images at the same coordinates.
    QCOMPARE(b.size(), a.size());
    double difference = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            difference += std::fabs(Grey(a.pixel(x, y)) - Grey(b.pixel(x, y)));
    }
    // Anti-aliasing at the two resolutions differs by a grey level here and there.
    const double mean = difference / (a.width() * a.height());
    qInfo("printed page differs from the exported one by %.3f grey levels on average", mean);
    QVERIFY2(mean < 1.0, qPrintable(QString::number(mean)));
}

void TestExport::exportCommandExitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");  // {OUT} and {IN} are replaced
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrPattern");
    QTest::addColumn<bool>("written");

    // The patterns are anchored at both ends with \A and \z, so they describe the whole of stderr:
    // a good run must print nothing, and a failing one just the lines given. The part before " / "
    // is left open, and the wording after it is fixed.
    QTest::newRow("good") << QStringList{"--export", "{DIR}/out.mid", "{IN}"} << 0 << "\\A\\z"
                          << true;
    QTest::newRow("input missing")
        << QStringList{"--export", "{DIR}/out.mid", "{DIR}/none.onkai"} << 2
        << "\\Aonkai: [^\n]* / cannot open [^\n]*none.onkai: [^\n]+\n\\z" << false;
    QTest::newRow("input not a melody")
        << QStringList{"--export", "{DIR}/out.mid", "{DIR}/bad.onkai"} << 2
        << "\\Aonkai: [^\n]* / cannot open [^\n]*bad.onkai: [^\n]*JSON[^\n]*\n\\z" << false;
    QTest::newRow("no input") << QStringList{"--export", "{DIR}/out.mid"} << 2
                              << "\\Aonkai: [^\n]* / --export needs a melody file[^\n]*\n\\z"
                              << false;
    QTest::newRow("unknown form")
        << QStringList{"--export", "{DIR}/out.txt", "{IN}"} << 2
        << "\\Aonkai: [^\n]* / cannot export to [^\n]*out.txt: [^\n]*\\.wav[^\n]*\\.mp3\n\\z"
        << false;
    // A repeated option is an error in the command itself and gives 1, unlike the rows around it,
    // where the files or the output form are the trouble and the code is 2.
    QTest::newRow("--export twice")
        << QStringList{"--export", "{DIR}/out.mid", "--export", "{DIR}/out.wav", "{IN}"} << 1
        << "\\Aonkai: [^\n]* / --export is given more than once[^\n]*\n\\z" << false;
    QTest::newRow("--tempo twice")
        << QStringList{"--tempo=300", "--export", "{DIR}/out.mid", "--tempo=400", "{IN}"} << 1
        << "\\Aonkai: [^\n]* / --tempo is given more than once[^\n]*\n\\z" << false;
    // Several melody files make one PDF, a page each; nothing else takes them.
    QTest::newRow("several into MIDI")
        << QStringList{"--export", "{DIR}/out.mid", "{IN}", "{IN}"} << 2
        << "\\Aonkai: [^\n]* / cannot export several melody files to [^\n]*out.mid: "
           "[^\n]*\\.pdf[^\n]*\n\\z"
        << false;
    // With some of them readable, the others' pages are written (tst_batchfiles).
    QTest::newRow("several, none readable")
        << QStringList{"--export", "{DIR}/out.pdf", "{DIR}/bad.onkai", "{DIR}/none.onkai"} << 2
        << "\\Aonkai: [^\n]* / cannot export [^\n]*bad.onkai to [^\n]*out.pdf: [^\n]+\n"
           "onkai: [^\n]* / cannot export [^\n]*none.onkai to [^\n]*out.pdf: [^\n]+\n\\z"
        << false;
    // The input is good here, so the message has to be about the output and not about opening the
    // melody.
    QTest::newRow("output folder missing")
        << QStringList{"--export", "{DIR}/no/such/folder/out.mid", "{IN}"} << 2
        << "\\Aonkai: [^\n]* / cannot export to [^\n]*out.mid: [^\n]+\n\\z" << false;
    // A file to open at start-up is checked before any window appears.
    QTest::newRow("file to open is a folder")
        << QStringList{"{DIR}"} << 2 << "\\Aonkai: [^\n]* / cannot open [^\n]+\n\\z" << false;
}

void TestExport::exportCommandExitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrPattern);
    QFETCH(bool, written);

    // A new folder for every row, so an out.mid found afterwards can come only from this run.
    QTemporaryDir dir;
    QFile bad(dir.filePath(QStringLiteral("bad.onkai")));
    QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write("not json") > 0);
    bad.close();
    // Rewrites the fetched copy of the row's arguments: "{DIR}/out.mid" becomes a path in this
    // row's folder and "{IN}" the shared sample file.
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("{DIR}"), dir.path())
            .replace(QStringLiteral("{IN}"), sampleFile_);
    // Opening a window is not under test here: without --export the program
    // gets an offscreen one, in case the file were accepted.
    const bool exporting = arguments.contains(QStringLiteral("--export"));
    const Run run = RunTool(Onkai(), arguments, !exporting);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(QRegularExpression(stderrPattern).match(run.err).hasMatch(), qPrintable(run.err));
    QCOMPARE(QFileInfo::exists(dir.filePath(QStringLiteral("out.mid"))), written);
    // Holds for each row, including the one whose inputs are both unreadable: no PDF without pages
    // may be left behind.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out.pdf"))));
}

void TestExport::fileOnTheCommandLineIsTheStartingMelody()
{
    // Differs from the default options in instrument and tempo, so a starting melody that lost its
    // options would not compare equal.
    const MelodyFile koto{kSample, {ScaleId::Minyo, InstrumentId::Koto, 500}, {}};
    const QString path = dir_.filePath(QStringLiteral("koto.onkai"));
    QVERIFY(WriteMelody(path, koto));
    // Calls the command-line code inside the test process, with a catalog whose outputs only
    // record. The clock is captured by reference and has to outlive the catalog, which the order
    // of these two declarations takes care of.
    SteadyTickClock clock;
    OutputCatalog catalog([&clock] { return std::make_unique<RecordingOut>(clock); });
    QString outText, errText;
    QTextStream out(&outText), err(&errText);

    // `onkai FILE`: the window starts over its output with the file's melody.
    StartChoice start = readCommandLine({QStringLiteral("onkai"), path}, catalog, out, err);
    QVERIFY2(start.output, qPrintable(errText));
    // The first half guards the second: the melody is looked at only if there is one.
    QVERIFY(start.melody && *start.melody == koto);
    QCOMPARE(start.melodyPath, path);
    QVERIFY(start.exportPath.isEmpty());
    FormFixture f;
    f.window.Load();
    f.window.applyMelody(*start.melody);
    // A round trip: what the window reports as its melody must equal the file's in choices and
    // options alike.
    QVERIFY(f.window.currentMelody() == koto);

    // `--export`: no output is made, nothing to sound on.
    const QString pdf = dir_.filePath(QStringLiteral("koto.pdf"));
    StartChoice exporting = readCommandLine(
        {QStringLiteral("onkai"), QStringLiteral("--export"), pdf, path}, catalog, out, err);
    QVERIFY(!exporting.output);
    // The lack of an output does not by itself mean failure. An export has none and exit code 0,
    // with exportPath set; a wrong command, as with the two files below, has none and
    // kExitBadUsage.
    QCOMPARE(exporting.exitCode, 0);
    QCOMPARE(exporting.exportPath, pdf);
    QCOMPARE(runExport(exporting, err), 0);
    QVERIFY(QFileInfo(pdf).size() > 0);

    // Two files are one too many.
    StartChoice two = readCommandLine({QStringLiteral("onkai"), path, path}, catalog, out, err);
    QVERIFY(!two.output);
    QCOMPARE(two.exitCode, kExitBadUsage);
}

// Each page's text as poppler reads it, or an empty list with a warning.
QStringList PageTexts(const QString &pdf, int pages)
{
    // Asks for one page per run by giving the same number as first and last page, so each list
    // entry holds exactly one page. The first failure empties the result, and the caller's check
    // of the size then fails.
    QStringList texts;
    for (int page = 1; page <= pages; ++page) {
        const QString number = QString::number(page);
        const Run run = RunTool(
            Tool("pdftotext"),
            {QStringLiteral("-f"), number, QStringLiteral("-l"), number, pdf, QStringLiteral("-")});
        if (run.exitCode != 0) {
            qWarning("pdftotext: %s", qPrintable(run.err));
            return {};
        }
        texts << run.out;
    }
    return texts;
}

int PageCount(const QString &pdf)
{
    // Gives -1 if pdfinfo printed no page count, which no expected number equals.
    const Run info = RunTool(Tool("pdfinfo"), {pdf});
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("Pages: +([0-9]+)\n")).match(info.out);
    return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}

void TestExport::pageNamesTheLesson_data()
{
    QTest::addColumn<QString>("scale");
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<int>("quarterMs");
    QTest::addColumn<QStringList>("words");  // besides the title and the writing lines

    // The tempo mark is 60000 divided by the quarter in ms: 400 gives 150, 600 gives 100, and 350
    // gives 171.4, shown as 171. The last row expects no word for its tempo, just the number.
    QTest::newRow("the lesson as designed")
        << "minyo"
        << "piano" << 400 << QStringList{"民謡音階", "ピアノ", "ふつう", "♩＝150"};
    QTest::newRow("slow koto") << "miyakobushi"
                               << "koto" << 600
                               << QStringList{"都節音階", "箏", "ゆっくり", "♩＝100"};
    QTest::newRow("a tempo of no preset")
        << "ryukyu"
        << "shamisen" << 350 << QStringList{"沖縄音階", "三味線", "♩＝171"};
}

void TestExport::pageNamesTheLesson()
{
    QFETCH(QString, scale);
    QFETCH(QString, instrument);
    QFETCH(int, quarterMs);
    QFETCH(QStringList, words);
    for (const char *tool : {"pdfinfo", "pdftotext", "pdffonts", "pdfimages"}) {
        if (Tool(tool).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (tools/install-deps.sh installs "
                                            "poppler-utils)")
                                 .arg(QLatin1String(tool))));
    }
    // Named after the scale, which differs in each row. The file's name must also appear on the
    // page and is added to the expected words below.
    const QString melody = dir_.filePath(QStringLiteral("lesson-%1.onkai").arg(scale));
    const QString pdf = dir_.filePath(QStringLiteral("lesson-%1.pdf").arg(scale));
    LessonOptions options;
    // The names in the table must be ones the program knows, since the results are dereferenced
    // without a check.
    options.scale = *scaleIdFromName(scale.toStdString());
    options.instrument = *instrumentIdFromName(instrument.toStdString());
    options.quarterMs = quarterMs;
    QVERIFY(WriteMelody(melody, {kSample, options, {}}));
    const Run run = RunTool(Onkai(), {QStringLiteral("--export"), pdf, melody});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    const QStringList texts = PageTexts(pdf, 1);
    QCOMPARE(texts.size(), 1);
    // Adds what each sheet has whatever the lesson: the title, the labels for scale, instrument
    // and tempo, the lines to write on, and the melody's file name.
    words << "日本の音階を使って旋律を作ろう。"
          << "音階"
          << "音色"
          << "速さ"
          << "年"
          << "組"
          << "番"
          << "名前"
          << "日付" << QFileInfo(melody).fileName();
    for (const QString &word : words)
        QVERIFY2(texts[0].contains(word),
                 qPrintable(word + QStringLiteral(" not in:\n") + texts[0]));

    // The staff is paths, not a picture; the Japanese faces travel with it.
    const Run images = RunTool(Tool("pdfimages"), {QStringLiteral("-list"), pdf});
    QCOMPARE(images.out.trimmed().split(u'\n').size(), 2);  // the header's two lines, no image
    const Run fonts = RunTool(Tool("pdffonts"), {pdf});
    // pdffonts prints two header lines, which are dropped. The check after it matters because the
    // loop below would pass over an empty list without testing anything.
    const QStringList fontLines = fonts.out.trimmed().split(u'\n').mid(2);
    QVERIFY2(!fontLines.isEmpty(), qPrintable(fonts.out));
    for (const QString &line : fontLines) {
        QVERIFY2(line.startsWith(QStringLiteral("IPA")), qPrintable(fonts.out));
        // The columns after the encoding: embedded, subset, unicode.
        QVERIFY2(line.contains(QRegularExpression(QStringLiteral("Identity-H +yes "))),
                 qPrintable(fonts.out));
    }
}

// The sheet's QR code, read by a real decoder off the rendered page, is the
// melody's link at the site given; without a site the sheet has none.
void TestExport::sheetCarriesTheLinkWhereTheSiteIsKnown()
{
    for (const char *tool : {"pdftoppm", "zbarimg"}) {
        if (Tool(tool).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (tools/install-deps.sh)")
                                 .arg(QLatin1String(tool))));
    }
    // Includes an empty slot and options that all differ from the defaults, so a link that left
    // out any of them would decode to something else.
    const MelodyFile melody{{6, 0, 5, 4, 3, 2, 1, 1, 2, 3, 4, 5, 6, 6},
                            {ScaleId::Ryukyu, InstrumentId::Shakuhachi, 777},
                            {}};
    const QString input = dir_.filePath(QStringLiteral("linked.onkai"));
    QVERIFY(WriteMelody(input, melody));
    const QString site = QStringLiteral("https://school.example.jp/ongaku/onkai/");
    // Renders the first page at 200 dpi and returns the text of its code. Failures come back as
    // text in brackets, so that the comparison prints them; chopped(4) takes ".pdf" off to name
    // the picture beside it.
    const auto decoded = [this](const QString &pdf) {
        const QString stem = pdf.chopped(4);
        const Run page = RunTool(
            Tool("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"),
                               QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, stem});
        if (page.exitCode != 0)
            return QStringLiteral("(pdftoppm: %1)").arg(page.err);
        const Run read = RunTool(Tool("zbarimg"),
                                 {QStringLiteral("--raw"), QStringLiteral("-q"), stem + ".png"});
        return read.exitCode == 0 ? read.out.trimmed()
                                  : QStringLiteral("(none: %1)").arg(read.exitCode);
    };

    const QString withSite = dir_.filePath(QStringLiteral("with-site.pdf"));
    Run exported = RunTool(
        Onkai(), {QStringLiteral("--site"), site, QStringLiteral("--export"), withSite, input});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    QCOMPARE(decoded(withSite),
             QString::fromStdString(melodyLink(site.toStdString(), melody, false)));

    // A class set: each page its own melody's code.
    const QString other = dir_.filePath(QStringLiteral("other.onkai"));
    // Different notes under the same options, so that each page's code can be told from the
    // other's.
    MelodyFile second = melody;
    second.choices = {1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2};
    QVERIFY(WriteMelody(other, second));
    const QString classSet = dir_.filePath(QStringLiteral("class.pdf"));
    exported = RunTool(Onkai(), {QStringLiteral("--site"), site, QStringLiteral("--export"),
                                 classSet, input, other});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    // The decoder helper looks at one page, so each page of the set is first split off into a PDF
    // of its own. Page numbers count from 1.
    for (const auto &[pageNumber, expected] : {std::pair{1, melody}, std::pair{2, second}}) {
        const QString one = dir_.filePath(QStringLiteral("class-%1.pdf").arg(pageNumber));
        const Run page =
            RunTool(QStandardPaths::findExecutable(QStringLiteral("pdfseparate")),
                    {QStringLiteral("-f"), QString::number(pageNumber), QStringLiteral("-l"),
                     QString::number(pageNumber), classSet, one});
        QVERIFY2(page.exitCode == 0, qPrintable(page.err));
        QCOMPARE(decoded(one),
                 QString::fromStdString(melodyLink(site.toStdString(), expected, false)));
    }

    const QString withoutSite = dir_.filePath(QStringLiteral("without-site.pdf"));
    exported = RunTool(Onkai(), {QStringLiteral("--export"), withoutSite, input});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.err));
    // zbarimg exits with 4 when it ran properly but found no code, so this tells a sheet without a
    // code from a picture that could not be read.
    QCOMPARE(decoded(withoutSite), QStringLiteral("(none: 4)"));
}

void TestExport::classSetIsOnePagePerFile()
{
    for (const char *tool : {"pdfinfo", "pdftotext", "pdftoppm"}) {
        if (Tool(tool).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (tools/install-deps.sh installs "
                                            "poppler-utils)")
                                 .arg(QLatin1String(tool))));
    }
    // Three pupils, each with a melody in a scale of their own.
    struct Pupil {
        // Printed on the pupil's page. No file name or scale label here may be part of another's,
        // since the pages are searched for them as plain text.
        const char *file;
        ScaleId scale;
        const char *scaleLabel;
        std::array<int, kSlotCount> choices;
    };
    const std::array<Pupil, 3> pupils = {{
        {"aoki.onkai", ScaleId::Minyo, "民謡音階", kSample},
        {"ito.onkai", ScaleId::Miyakobushi, "都節音階", {6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 2, 2}},
        {"ueda.onkai", ScaleId::Ryukyu, "沖縄音階", {1, 0, 0, 2, 3, 0, 4, 5, 0, 6, 1, 1, 0, 3}},
    }};
    QTemporaryDir dir;
    // Grows into the whole command line: the option, the PDF's path, then one melody path per
    // pupil, in the order the pages must have.
    QStringList arguments{QStringLiteral("--export"), dir.filePath(QStringLiteral("class.pdf"))};
    for (const Pupil &pupil : pupils) {
        LessonOptions options;
        options.scale = pupil.scale;
        arguments << dir.filePath(QString::fromLatin1(pupil.file));
        QVERIFY(WriteMelody(arguments.last(), {pupil.choices, options, {}}));
    }
    const QString pdf = arguments.at(1);
    const Run run = RunTool(Onkai(), arguments);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(PageCount(pdf), 3);

    const QStringList texts = PageTexts(pdf, 3);
    QCOMPARE(texts.size(), 3);
    // Compares every page with every pupil: name and scale must be there when the two numbers
    // agree and absent when they do not. Mixed-up pages fail this just as missing ones do.
    for (size_t i = 0; i < pupils.size(); ++i) {
        for (size_t j = 0; j < pupils.size(); ++j) {
            const QString file = QString::fromLatin1(pupils[j].file);
            const QString scale = QString::fromUtf8(pupils[j].scaleLabel);
            QCOMPARE(texts[qsizetype(i)].contains(file), i == j);
            QCOMPARE(texts[qsizetype(i)].contains(scale), i == j);
        }
    }

    // Each page's staff is its own pupil's melody: it is nearer to the
    // window's staff of that melody than to any other pupil's.
    const double k = kPageDpi / 25.4;
    const QRect place(qRound(page::kStaffMm.x() * k), qRound(page::kStaffMm.y() * k),
                      qRound(page::kStaffMm.width() * k), qRound(page::kStaffMm.height() * k));
    // One reference staff per pupil in the size of the cropped area, made once and used for all
    // three pages.
    std::vector<QImage> staffs;
    for (const Pupil &pupil : pupils) {
        staffs.push_back(
            staffImage(pupil.choices, pupil.scale)
                .convertToFormat(QImage::Format_RGB32)
                .scaled(place.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    for (int i = 0; i < 3; ++i) {
        const QString stem = dir.filePath(QStringLiteral("page-%1").arg(i + 1));
        const Run render =
            RunTool(Tool("pdftoppm"),
                    {QStringLiteral("-r"), QString::number(kPageDpi), QStringLiteral("-f"),
                     QString::number(i + 1), QStringLiteral("-l"), QString::number(i + 1),
                     QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, stem});
        QVERIFY2(render.exitCode == 0, qPrintable(render.err));
        const QImage drawn =
            QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32).copy(place);
        // The sum of grey differences over the whole staff area, one entry per pupil. Unlike the
        // single-page test, pixels without notes count too.
        std::vector<double> distance;
        for (const QImage &staff : staffs) {
            double sum = 0;
            for (int y = 0; y < place.height(); ++y) {
                for (int x = 0; x < place.width(); ++x)
                    sum += std::fabs(Grey(drawn.pixel(x, y)) - Grey(staff.pixel(x, y)));
            }
            distance.push_back(sum);
        }
        qInfo("page %d: grey distance to each pupil's staff %.0f %.0f %.0f", i + 1, distance[0],
              distance[1], distance[2]);
        // The page's own melody must be at less than half the distance of any other: with 1000 to
        // its own, both others have to be above 2000.
        for (int j = 0; j < 3; ++j) {
            if (j != i)
                QVERIFY2(distance[size_t(i)] < 0.5 * distance[size_t(j)],
                         qPrintable(QStringLiteral("page %1 vs pupil %2").arg(i + 1).arg(j + 1)));
        }
    }
}

// A small tmpfs of the test's own, mounted for the fixture's life, that can
// be filled up to all but a few bytes. Mounting needs root (as the tests run);
// anywhere else mounted() is false and why() says so.
class SmallDisk {
public:
    static constexpr int kSizeKiB = 256;

    SmallDisk()
    {
        const QByteArray path = QFile::encodeName(dir_.path());
        // Spells out the mount option, here "size=256k", which limits what the filler has to
        // write.
        const QByteArray options = QByteArrayLiteral("size=") + QByteArray::number(kSizeKiB) + 'k';
        if (!dir_.isValid())
            why_ = QStringLiteral("no folder for the mount");
        else if (::mount("onkai-small", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                         options.constData()) != 0)
            why_ = QStringLiteral("cannot mount a tmpfs: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
        else
            mounted_ = true;
    }
    ~SmallDisk()
    {
        // The destructor's body runs before the members are destroyed, so the mount is gone by the
        // time dir_ removes its folder. MNT_DETACH lets this succeed even while a file in it is
        // still open.
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return mounted_; }
    QString why() const { return why_; }
    QString filePath(const QString &name) const { return dir_.filePath(name); }
    QStringList entries() const
    {
        // Hidden and system files are listed too, so a temporary file with a leading dot would
        // show up. Sorting by name gives the tests a fixed order to compare.
        return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // Writes a filler file until the disk is full, then gives back
    // `freeBytes` of it; false if the disk did not fill or give back.
    bool fillLeaving(qint64 freeBytes)
    {
        QFile filler(filePath(QString::fromLatin1(kFiller)));
        // Unbuffered, so that a full disk shows in the very write that no longer fits, which is
        // what ends the loop below.
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        // Shortening the file frees whole pages, so freeBytes should be a multiple of the page
        // size: 12288 is three pages of 4096. The size is kept from going below 0 when more is
        // asked for than was written.
        if (!filler.resize(std::max<qint64>(0, filler.size() - freeBytes)))
            return false;
        // Asks the file system itself: free blocks times block size must come to exactly the bytes
        // wanted, or the test would run with a different amount of room than it assumes.
        struct statvfs disk {};
        return ::statvfs(QFile::encodeName(dir_.path()).constData(), &disk) == 0 &&
               qint64(disk.f_bavail) * qint64(disk.f_frsize) == freeBytes;
    }
    bool removeFiller() const { return QFile::remove(filePath(QString::fromLatin1(kFiller))); }

    // Public because the test expects this name in the folder's listing.
    static constexpr char kFiller[] = "filler";

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString why_;
};

void TestExport::fullDiskKeepsTheEarlierPdf_data()
{
    QTest::addColumn<bool>("printing");    // through the print dialog into a file; else exported
    QTest::addColumn<QString>("failure");  // what the message box says
    QTest::newRow("print into a file") << true << QStringLiteral("印刷できませんでした");
    QTest::newRow("export") << false << QStringLiteral("書き出せませんでした");
}

void TestExport::fullDiskKeepsTheEarlierPdf()
{
    QFETCH(bool, printing);
    QFETCH(QString, failure);
    if (Tool("pdfinfo").isEmpty())
        QSKIP("pdfinfo is not installed (tools/install-deps.sh installs poppler-utils)");
    // Declared before the window and the files, so it is destroyed after them and the disk stays
    // mounted as long as they exist.
    SmallDisk disk;
    if (!disk.mounted())
        QSKIP(qPrintable(disk.why()));
    const QString target = disk.filePath(QStringLiteral("sheet.pdf"));
    // Short and recognisable, and never rendered: what counts is that these bytes are still there
    // after the failed write.
    const QByteArray earlier = QByteArrayLiteral("%PDF-1.4\n% the page printed before\n");
    {
        // Lives in a block of its own so that the file is closed, and its bytes written out,
        // before the filler takes the remaining room.
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
    }
    // 12 KiB left: far less than the page needs.
    constexpr qint64 kFreeBytes = 12 * 1024;
    // Has to come after the earlier PDF is in place, which could not be written once the disk is
    // full.
    QVERIFY(disk.fillLeaving(kFreeBytes));

    FormFixture f;
    f.window.Load();
    f.window.applyMelody({kSample, {}, {}});
    // Accepts the print dialog and collects the texts of message boxes in messages. The export row
    // opens no print dialog, so the lambda is not needed there.
    ModalAnswerer answerer([](QDialog *dialog) {
        QVERIFY(qobject_cast<QPrintDialog *>(dialog));
        dialog->accept();
    });
    // Performs the same write twice, on the full disk and again with room. A printer is made anew
    // each time, so nothing carries over from the failed attempt.
    const auto write = [&] {
        if (!printing)
            return f.window.fileControls()->exportTo(target);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        return f.window.fileControls()->printWith(printer);
    };

    QVERIFY(!write());
    QCOMPARE(answerer.messages.size(), 1);
    QVERIFY2(answerer.messages[0].contains(failure), qPrintable(answerer.messages[0]));
    QVERIFY2(answerer.messages[0].contains(QStringLiteral("sheet.pdf")),
             qPrintable(answerer.messages[0]));
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The earlier file must be unchanged byte for byte, so the new page cannot have been written
    // straight into it.
    QCOMPARE(kept.readAll(), earlier);
    kept.close();
    // Nothing half-written is left beside it.
    QCOMPARE(disk.entries(),
             (QStringList{QString::fromLatin1(SmallDisk::kFiller), QStringLiteral("sheet.pdf")}));

    // With room again the same page is written whole.
    QVERIFY(disk.removeFiller());
    QVERIFY(write());
    // Still the one message from the failed attempt: the successful write reports nothing.
    QCOMPARE(answerer.messages.size(), 1);
    // The earlier contents had no pages, so a count of 1 shows that the file was really replaced.
    QCOMPARE(PageCount(target), 1);
    QCOMPARE(disk.entries(), QStringList{QStringLiteral("sheet.pdf")});
}

void TestExport::exportNeverOverwritesItsInput_data()
{
    QTest::addColumn<QString>("output");  // how the output names the input, "in.mid" in {DIR}
    QTest::newRow("the same name") << QStringLiteral("{DIR}/in.mid");
    QTest::newRow("through ..") << QStringLiteral("{DIR}/../{BASE}/in.mid");
    QTest::newRow("a symbolic link") << QStringLiteral("{DIR}/link.mid");
    QTest::newRow("a hard link") << QStringLiteral("{DIR}/hard.mid");
}

void TestExport::exportNeverOverwritesItsInput()
{
    QFETCH(QString, output);
    QTemporaryDir dir;
    // A melody file that happens to be named like an export.
    const QString input = dir.filePath(QStringLiteral("in.mid"));
    QVERIFY(QFile::copy(sampleFile_, input));
    QVERIFY(QFile::link(input, dir.filePath(QStringLiteral("link.mid"))));
    // A hard link has a path of its own and nothing that points to the other name, so comparing
    // resolved paths does not reveal it; the two names share just the file itself.
    QVERIFY(::link(QFile::encodeName(input).constData(),
                   QFile::encodeName(dir.filePath(QStringLiteral("hard.mid"))).constData()) == 0);
    // {BASE} is the folder's own name, so for a folder /tmp/x the second row becomes
    // /tmp/x/../x/in.mid, the same file by a longer way.
    output.replace(QStringLiteral("{DIR}"), dir.path())
        .replace(QStringLiteral("{BASE}"), QFileInfo(dir.path()).fileName());
    QFile sample(sampleFile_);
    QVERIFY(sample.open(QIODevice::ReadOnly));
    // Taken from the sample and not from the input, of which it is a copy, so the expected bytes
    // do not depend on the file at risk.
    const QByteArray before = sample.readAll();

    const Run run = RunTool(Onkai(), {QStringLiteral("--export"), output, input});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(
        QRegularExpression(QStringLiteral("\\Aonkai: [^\n]* / cannot export to [^\n]*: it is the "
                                          "melody file itself\n\\z"))
            .match(run.err)
            .hasMatch(),
        qPrintable(run.err));
    QFile after(input);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

void TestExport::batchWritesEveryFileItCan_data()
{
    QTest::addColumn<QString>("format");
    // One row per form, so each is exported with the good and the bad inputs mixed.
    for (const char *format : {"mid", "wav", "png", "pdf", "opus"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

void TestExport::batchWritesEveryFileItCan()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("other"))));

    // Enough good files to keep every core busy, two melodies in turn; and
    // among them the ones that cannot be done.
    QStringList inputs;
    QStringList good;
    // Even numbers get the default lesson and odd ones a Ryukyu koto at 500 ms, so output written
    // under a neighbour's name would have the wrong contents.
    for (int i = 0; i < 24; ++i) {
        const QString path = dir.filePath(QStringLiteral("pupil%1.onkai").arg(i));
        const LessonOptions options =
            i % 2 ? LessonOptions{ScaleId::Ryukyu, InstrumentId::Koto, 500} : LessonOptions{};
        QVERIFY(WriteMelody(path, {kSample, options, {}}));
        inputs << path;
        good << path;
    }
    const QString bad = dir.filePath(QStringLiteral("bad.onkai"));
    QFile junk(bad);
    QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("not json") > 0);
    junk.close();
    const QString missing = dir.filePath(QStringLiteral("missing.onkai"));
    // Another pupil0 would be written over the first one's file.
    const QString twin = dir.filePath(QStringLiteral("other/pupil0.onkai"));
    QVERIFY(WriteMelody(twin, {kSample, {}, {}}));
    // Inserted from the lowest index up, so each one ends up exactly where stated. The twin at 11
    // comes after pupil0 at 0, and so it is the one refused.
    inputs.insert(3, bad);
    inputs.insert(7, missing);
    inputs.insert(11, twin);

    const Run run = RunTool(Onkai(), QStringList{QStringLiteral("--export-to"), out,
                                                 QStringLiteral("--format"), format} +
                                         inputs);
    // The batch reports failure although the 24 good files were written; the code says that
    // something is missing, and the lines on stderr say what.
    QCOMPARE(run.exitCode, 2);
    // One line for each file not written, in the order given.
    const QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].contains(QStringLiteral(" / cannot export %1 to ").arg(bad)),
             qPrintable(run.err));
    QVERIFY2(lines[1].contains(QStringLiteral(" / cannot export %1 to ").arg(missing)),
             qPrintable(run.err));
    QVERIFY2(lines[2].contains(QStringLiteral(" / cannot export %1 to ").arg(twin)),
             qPrintable(run.err));
    // 27 inputs and 24 files: the three refused ones left nothing behind, not even a partial file.
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), good.size());

    // Each file is what `--export` alone writes (a PDF carries its time of
    // writing, so only its start and size are compared; an Ogg stream its
    // own random serial number, so its sound is).
    for (const QString &input : {good.at(0), good.at(1), good.at(23)}) {
        // For pupil0.onkai and "mid" this is pupil0.mid, the name both the batch and the single
        // export are expected to use. The single one goes to the folder above, so that it does not
        // touch the batch's file.
        const QString name = QFileInfo(input).completeBaseName() + u'.' + format;
        const QString single = dir.filePath(name);
        const Run alone = RunTool(Onkai(), {QStringLiteral("--export"), single, input});
        QVERIFY2(alone.exitCode == 0, qPrintable(alone.err));
        QFile a(single);
        QFile b(QDir(out).filePath(name));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray expected = a.readAll();
        const QByteArray written = b.readAll();
        if (format == u"pdf") {
            QVERIFY(written.startsWith("%PDF-"));
            QVERIFY(std::abs(written.size() - expected.size()) < 100);
        } else if (format == u"opus") {
            QVERIFY(ReadSound(single).samples == ReadSound(b.fileName()).samples);
            // Two files that cannot be read would both give no samples and count as equal, so
            // there must be some.
            QVERIFY(!ReadSound(single).samples.empty());
        } else {
            QVERIFY2(written == expected, qPrintable(name));
        }
    }
}

void TestExport::batchCommandRefusesWhatItCannotDo_data()
{
    QTest::addColumn<QStringList>("arguments");  // {DIR} and {IN} are replaced
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrPattern");

    // Codes are split as for a single export: 1 for options that are missing, wrong or do not go
    // together, and 2 for files and folders that stand in the way or are absent.
    QTest::newRow("no --format") << QStringList{"--export-to", "{DIR}", "{IN}"} << 1
                                 << "\\Aonkai: [^\n]* / --export-to needs --format[^\n]*\n\\z";
    QTest::newRow("--format alone")
        << QStringList{"--format", "mid", "{IN}"} << 1
        << "\\Aonkai: [^\n]* / --format goes with --export-to[^\n]*\n\\z";
    QTest::newRow("unknown form") << QStringList{"--export-to", "{DIR}", "--format", "txt", "{IN}"}
                                  << 1
                                  << "\\Aonkai: [^\n]* / bad value \"txt\" for --format[^\n]*\n\\z";
    // The missing folder in the message is the parent: the output folder itself may be made, but
    // not the one above it.
    QTest::newRow("no folder above it")
        << QStringList{"--export-to", "{DIR}/none/out", "--format", "mid", "{IN}"} << 2
        << "\\Aonkai: [^\n]* / cannot export to [^\n]*none/out: the folder [^\n]*none, in which it "
           "would "
           "be made, does not exist\n\\z";
    QTest::newRow("a file for the folder")
        << QStringList{"--export-to", "{DIR}/in.mid", "--format", "mid", "{IN}"} << 2
        << "\\Aonkai: [^\n]* / cannot export to [^\n]*in.mid: it is a file, not a folder\n\\z";
    QTest::newRow("no files") << QStringList{"--export-to", "{DIR}", "--format", "mid"} << 2
                              << "\\Aonkai: [^\n]* / --export-to needs melody files[^\n]*\n\\z";
    QTest::newRow("with --export")
        << QStringList{"--export", "{DIR}/a.mid", "--export-to", "{DIR}", "--format", "mid", "{IN}"}
        << 1 << "\\Aonkai: [^\n]* / --export and --export-to cannot go together[^\n]*\n\\z";
    QTest::newRow("--format twice")
        << QStringList{"--export-to", "{DIR}", "--format", "mid", "--format", "wav", "{IN}"} << 1
        << "\\Aonkai: [^\n]* / --format is given more than once[^\n]*\n\\z";
    // The input's own folder and form: the file would be written over itself.
    QTest::newRow("output is the input")
        << QStringList{"--export-to", "{DIR}", "--format", "mid", "{DIR}/in.mid"} << 2
        << "\\Aonkai: [^\n]* / cannot export [^\n]*in.mid to [^\n]*in.mid: [^\n]+\n\\z";
}

void TestExport::batchCommandRefusesWhatItCannotDo()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrPattern);

    QTemporaryDir dir;
    // A valid melody under an export's name. It serves some rows as an obstacle or as the input,
    // and it is the single file that may be in the folder afterwards.
    const QString input = dir.filePath(QStringLiteral("in.mid"));
    QVERIFY(QFile::copy(sampleFile_, input));
    // Replaces the placeholders in this row's own copy of the arguments; {IN} lies outside the
    // folder, so the listing below does not see it.
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("{DIR}"), dir.path())
            .replace(QStringLiteral("{IN}"), sampleFile_);
    const Run run = RunTool(Onkai(), arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(QRegularExpression(stderrPattern).match(run.err).hasMatch(), qPrintable(run.err));
    // Nothing was written but what was there.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("in.mid")});
    QFile in(input);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QFile sample(sampleFile_);
    QVERIFY(sample.open(QIODevice::ReadOnly));
    // The listing shows that the file is there; this shows that it was not written over.
    QCOMPARE(in.readAll(), sample.readAll());
}

void TestExport::batchCountsTheFilesDone()
{
    QTemporaryDir dir;
    // The output folder is the one that holds the melodies; the names differ in their suffix, so
    // m0.onkai and its MIDI file can stand side by side.
    BatchExport batch{dir.path(), ExportKind::Midi, {}, {}};
    for (int i = 0; i < 3; ++i) {
        batch.files << dir.filePath(QStringLiteral("m%1.onkai").arg(i));
        QVERIFY(WriteMelody(batch.files.last(), {kSample, {}, {}}));
    }
    // The second round writes over the files of the first and must still return 0, so existing
    // outputs are no error.
    for (const bool progress : {true, false}) {
        QString text;
        QTextStream err(&text);
        QCOMPARE(exportAll(batch, err, progress, 2), 0);
        // The line counts up to the last file, then ends; nothing without it.
        const QString line = u'\r' + QCoreApplication::applicationName() + QStringLiteral(": %1/3");
        // Each count starts with a carriage return, so on a terminal it replaces the one before:
        // 1/3, 2/3 and 3/3 in turn, and one line break at the very end. Without progress the
        // stream stays empty, as nothing failed.
        QCOMPARE(text, progress ? line.arg(1) + line.arg(2) + line.arg(3) + u'\n' : QString());
    }
}

// Provides a full QApplication, which the windows, the print dialog and the message boxes opened
// inside this process need.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
