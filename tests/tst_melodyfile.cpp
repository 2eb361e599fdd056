// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The melody file: what it holds and how it is written, the files it refuses
// (with the melody on screen kept), opening a file as picking its buttons
// would, and where the pupil finds it: buttons, shortcuts and drops.
#include "facebutton.h"
#include "filecontrols.h"
#include "formcontrols.h"
#include "formfixture.h"
#include "layout.h"
#include "melodyfile.h"
#include "modalanswerer.h"
#include "pupilscreen.h"
#include "qtgeometry.h"
#include "soundrig.h"
#include "staffcanvas.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>

using namespace onkai;
using onkai::test::Command4;
using onkai::test::FormFixture;
using onkai::test::ModalAnswerer;
using onkai::test::Pick;
using onkai::test::Screen;

namespace {

// Chooses path in a file dialog as a user would: the dialog goes to its
// folder and the name is typed into the name field. (selectFile() alone
// leaves that field as it is once the field has the focus, as a user's
// typing is not undone, and on a busy machine it sometimes already has it.)
bool ChooseFile(QFileDialog *files, const QString &path)
{
    files->selectFile(path);
    auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name)
        return false;
    name->setText(QFileInfo(path).fileName());
    return true;
}

// One choice of every kind, in slots of each note value: 0 is none.
constexpr std::array<int, kSlotCount> kSample = {1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 0};
const QByteArray kSampleJson =
    R"({"format": "onkai-melody", "version": 1, "slots": [1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 0], "scale": "minyo", "instrument": "piano", "quarter_ms": 400})"
    "\n";

QByteArray SampleWith(const char *from, const char *to)
{
    QByteArray json = kSampleJson;
    Q_ASSERT(json.contains(from));
    return json.replace(from, to);
}

bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

class TestMelodyFile : public QObject {
    Q_OBJECT

private slots:
    void writesTheDocumentedBytesAndReadsThemBack();
    void refusedFilesKeepTheMelody_data();
    void refusedFilesKeepTheMelody();
    void failedSaveKeepsTheEarlierFile();
    void openingShowsTheMelodyAsPicksWouldSilently();
    void eachScaleRoundTripsThroughTheWindow_data();
    void eachScaleRoundTripsThroughTheWindow();
    void buttonsShortcutsAndDrops();
    void droppedFileIsTakenAsACopy_data();
    void droppedFileIsTakenAsACopy();
    void exportButtonWritesTheFormChosenInTheDialog();
    void buttonsWearTheDesignsColours();
    void plainWindowHasNoButtonsButTheShortcuts();

private:
    QTemporaryDir dir_;
};

void TestMelodyFile::writesTheDocumentedBytesAndReadsThemBack()
{
    const MelodyFile sample{kSample, {}, {}};
    QCOMPARE(toQByteArray(melodyBytes(sample)), kSampleJson);

    const MelodyFile options{kSample, {ScaleId::Ryukyu, InstrumentId::Shakuhachi, 800}, {}};
    const QString path = dir_.filePath(QStringLiteral("options.onkai"));
    QString error;
    QVERIFY2(writeMelodyFile(path, options, &error), qPrintable(error));
    const MelodyReadResult read = readMelodyFile(path);
    QVERIFY2(read.melody, qPrintable(read.error));
    QVERIFY(*read.melody == options);
}

void TestMelodyFile::refusedFilesKeepTheMelody_data()
{
    QTest::addColumn<QString>("kind");  // "bytes", "missing", "folder", "fifo"
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("says");  // part of the message

    QTest::newRow("not JSON") << "bytes" << QByteArray("slots: 1 2 3") << "JSON";
    QTest::newRow("JSON but not an object") << "bytes" << QByteArray("[1, 2, 3]") << "JSON";
    QTest::newRow("cut short") << "bytes" << kSampleJson.left(60) << "JSON";
    QTest::newRow("another format")
        << "bytes" << SampleWith("onkai-melody", "other-melody") << "このプログラムの";
    QTest::newRow("no format") << "bytes" << SampleWith("\"format\": \"onkai-melody\", ", "")
                               << "このプログラムの";
    QTest::newRow("newer version")
        << "bytes" << SampleWith("\"version\": 1", "\"version\": 3") << "新しい版";
    QTest::newRow("13 slots") << "bytes" << SampleWith("3, 2, 1, 0]", "3, 2, 1]") << "14";
    QTest::newRow("15 slots") << "bytes" << SampleWith("1, 0]", "1, 0, 0]") << "14";
    QTest::newRow("slot 7") << "bytes" << SampleWith("[1, 2,", "[7, 2,") << "1番目";
    QTest::newRow("slot -1") << "bytes" << SampleWith("2, 1, 0]", "2, 1, -1]") << "14番目";
    QTest::newRow("slot 2.5") << "bytes" << SampleWith("[1, 2,", "[1, 2.5,") << "2番目";
    QTest::newRow("slot as text") << "bytes" << SampleWith("[1, 2,", "[\"1\", 2,") << "1番目";
    QTest::newRow("unknown scale") << "bytes" << SampleWith("minyo", "blues") << "音階";
    QTest::newRow("unknown instrument") << "bytes" << SampleWith("piano", "organ") << "楽器";
    QTest::newRow("too slow") << "bytes" << SampleWith(": 400}", ": 801}") << "速さ";
    QTest::newRow("too fast") << "bytes" << SampleWith(": 400}", ": 299}") << "速さ";
    // A valid melody behind more than 64 KiB of spaces: refused by its size.
    QTest::newRow("larger than 64 KiB")
        << "bytes" << QByteArray(64 * 1024, ' ') + kSampleJson << "大きすぎ";
    QTest::newRow("missing") << "missing" << QByteArray() << "見つかりません";
    QTest::newRow("a folder") << "folder" << QByteArray() << "普通のファイル";
    // Opening a FIFO for reading would block until a writer came.
    QTest::newRow("a FIFO") << "fifo" << QByteArray() << "普通のファイル";
}

void TestMelodyFile::refusedFilesKeepTheMelody()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, says);

    const QString path = dir_.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".onkai");
    if (kind == u"bytes")
        QVERIFY(WriteBytes(path, bytes));
    else if (kind == u"folder")
        QVERIFY(QDir().mkpath(path));
    else if (kind == u"fifo")
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    FormFixture f;
    f.window.Load();
    Pick(f, {0, 3, 0, 0, 2, 0, 0, 6});
    const Screen before(f);
    const qsizetype sent = f.out.messages().size();

    ModalAnswerer answerer;
    QVERIFY(!f.window.fileControls()->open(path));
    QCOMPARE(answerer.messages.size(), 1);
    QVERIFY2(answerer.messages[0].contains(says), qPrintable(answerer.messages[0]));
    QVERIFY2(answerer.messages[0].contains(QFileInfo(path).fileName()),
             qPrintable(answerer.messages[0]));
    QCOMPARE(answerer.boxes[0].title, QString::fromUtf8(layout::kWindowTitle));
    QVERIFY(Screen(f) == before);
    QCOMPARE(qsizetype(f.out.messages().size()), sent);
    QVERIFY(f.window.fileControls()->currentPath().isEmpty());
}

void TestMelodyFile::failedSaveKeepsTheEarlierFile()
{
    FormFixture f;
    f.window.Load();
    Pick(f, kSample);
    const QString path = dir_.filePath(QStringLiteral("kept.onkai"));
    QVERIFY(WriteBytes(path, "earlier\n"));

    // A disk that fills up: the file-size limit makes every write past its
    // first bytes fail, as a full disk would, even for root.
    ModalAnswerer answerer;
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved16 = f.window.fileControls()->saveTo(path);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!saved16);
    QCOMPARE(answerer.messages.size(), 1);
    QVERIFY2(answerer.messages[0].contains(QStringLiteral("保存できません")),
             qPrintable(answerer.messages[0]));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("earlier\n"));
    QCOMPARE(QDir(dir_.path()).entryList({"kept.onkai*"}, QDir::Files | QDir::Hidden),
             QStringList{"kept.onkai"});

    // A folder that is not there: said so, nothing written.
    const QString nowhere = dir_.filePath(QStringLiteral("kept.onkai/inside.onkai"));
    QVERIFY(!f.window.fileControls()->saveTo(nowhere));
    QCOMPARE(answerer.messages.size(), 2);

    // With room again the same save succeeds and reads back.
    QVERIFY(f.window.fileControls()->saveTo(path));
    const MelodyReadResult read = readMelodyFile(path);
    QVERIFY2(read.melody, qPrintable(read.error));
    QVERIFY(read.melody->choices == kSample);
}

void TestMelodyFile::openingShowsTheMelodyAsPicksWouldSilently()
{
    const QString path = dir_.filePath(QStringLiteral("sample.onkai"));
    QVERIFY(WriteBytes(path, kSampleJson));

    FormFixture picked;
    picked.window.Load();
    Pick(picked, kSample);

    // Opened over another melody, so buttons go out as well as light up.
    FormFixture opened;
    opened.window.Load();
    Pick(opened, {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6});
    opened.out.clearMessages();
    QVERIFY(opened.window.fileControls()->open(path));
    QVERIFY(Screen(opened) == Screen(picked));
    QCOMPARE(qsizetype(opened.out.messages().size()), 0);
    QCOMPARE(opened.window.fileControls()->currentPath(), path);
    QVERIFY(opened.window.currentMelody() == (MelodyFile{kSample, {}, {}}));
}

void TestMelodyFile::eachScaleRoundTripsThroughTheWindow_data()
{
    QTest::addColumn<LessonOptions>("options");
    QTest::newRow("minyo") << LessonOptions{ScaleId::Minyo, InstrumentId::Koto, 600};
    QTest::newRow("miyakobushi") << LessonOptions{ScaleId::Miyakobushi, InstrumentId::Piano, 400};
    QTest::newRow("ritsu") << LessonOptions{ScaleId::Ritsu, InstrumentId::Shamisen, 300};
    QTest::newRow("ryukyu") << LessonOptions{ScaleId::Ryukyu, InstrumentId::Shakuhachi, 800};
}

void TestMelodyFile::eachScaleRoundTripsThroughTheWindow()
{
    // Saved from a window in one scale and opened in a fresh one: the same
    // options, and the same pictures and staff as picking in that scale.
    QFETCH(LessonOptions, options);
    const QString path =
        dir_.filePath(QStringLiteral("%1.onkai").arg(toQString(scaleIdName(options.scale))));

    FormFixture saved;
    saved.window.Load();
    saved.window.setLessonOptions(options);
    Pick(saved, kSample);
    QVERIFY(saved.window.fileControls()->saveTo(path));

    FormFixture opened;
    opened.window.Load();
    QVERIFY(opened.window.fileControls()->open(path));
    QVERIFY(opened.window.lessonOptions() == options);
    QVERIFY(Screen(opened) == Screen(saved));
    QVERIFY(opened.window.currentMelody() == (MelodyFile{kSample, options, {}}));
}

void TestMelodyFile::buttonsShortcutsAndDrops()
{
    const QString path = dir_.filePath(QStringLiteral("dropped.onkai"));
    QVERIFY(WriteBytes(path, kSampleJson));
    FormFixture f;
    f.window.Load();

    // The four buttons stand in the free area, in their places, with tooltips.
    const QStringList captions{"開く", "保存", "書き出し", "印刷"};
    for (int i = 0; i < 4; ++i) {
        QPushButton *button = f.window.fileControls()->button(i);
        QVERIFY(button);
        QCOMPARE(button->text(), captions[i]);
        QCOMPARE(button->geometry(), toQRect(layout::kFileButtons.at(static_cast<size_t>(i))));
        QVERIFY(toQRect(layout::kExtrasArea).contains(button->geometry()));
        QVERIFY(!button->toolTip().isEmpty());
    }

    // A file dropped on the window opens.
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at(700, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.window, &drop);
    QVERIFY(drop.isAccepted());
    QTRY_VERIFY(f.window.model().SlotChoice == kSample);

    // Ctrl+O asks for a file; the one chosen in the dialog opens.
    const QString other = dir_.filePath(QStringLiteral("other.onkai"));
    QVERIFY(WriteBytes(other, SampleWith("[1, 2,", "[6, 6,")));
    ModalAnswerer answerer([other](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(files);
        QVERIFY(ChooseFile(files, other));
        static_cast<QDialog *>(files)->accept();
    });
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QTest::keyClick(&f.window, Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE(f.window.model().SlotChoice[0], 6);
    QCOMPARE(answerer.dialogs, 1);
    QCOMPARE(f.window.fileControls()->currentPath(), other);

    // Ctrl+S then saves to it without asking.
    f.window.Command4_Click(static_cast<qint16>(gridIndex(13, 2)));
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QTest::keyClick(&f.window, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(answerer.dialogs, 1);
    const MelodyReadResult read = readMelodyFile(other);
    QVERIFY2(read.melody, qPrintable(read.error));
    QCOMPARE(read.melody->choices[13], 3);
}

void TestMelodyFile::droppedFileIsTakenAsACopy_data()
{
    QTest::addColumn<int>("possible");  // Qt::DropActions the source offers
    QTest::addColumn<int>("proposed");
    QTest::addColumn<bool>("taken");
    const int copy = Qt::CopyAction;
    const int move = Qt::MoveAction;
    const int link = Qt::LinkAction;
    // A file manager proposes a move when Shift is held, a link with Ctrl+Shift.
    QTest::newRow("copy proposed") << copy << copy << true;
    QTest::newRow("move proposed, copy offered") << (copy | move) << move << true;
    QTest::newRow("link proposed, copy offered") << (copy | move | link) << link << true;
    QTest::newRow("only a move offered") << move << move << false;
}

void TestMelodyFile::droppedFileIsTakenAsACopy()
{
    QFETCH(int, possible);
    QFETCH(int, proposed);
    QFETCH(bool, taken);
    const QString path = dir_.filePath(QStringLiteral("kept-by-source.onkai"));
    QVERIFY(WriteBytes(path, kSampleJson));
    FormFixture f;
    f.window.Load();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at(700, 100);
    const auto actions = Qt::DropActions(possible);
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::ShiftModifier);
    enter.setDropAction(Qt::DropAction(proposed));
    QApplication::sendEvent(&f.window, &enter);
    QCOMPARE(enter.isAccepted(), taken);
    QDragMoveEvent over(at + QPoint(5, 5), actions, &data, Qt::LeftButton, Qt::ShiftModifier);
    over.setDropAction(Qt::DropAction(proposed));
    QApplication::sendEvent(&f.window, &over);
    QCOMPARE(over.isAccepted(), taken);
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::ShiftModifier);
    drop.setDropAction(Qt::DropAction(proposed));
    QApplication::sendEvent(&f.window, &drop);
    QCOMPARE(drop.isAccepted(), taken);
    if (taken) {
        // The source is told the file was copied, so it keeps its own.
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QCOMPARE(over.dropAction(), Qt::CopyAction);
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        QTRY_VERIFY(f.window.model().SlotChoice == kSample);
    } else {
        QCoreApplication::processEvents();
        QCOMPARE(f.window.model().SlotChoice, (std::array<int, kSlotCount>{}));
    }
}

void TestMelodyFile::exportButtonWritesTheFormChosenInTheDialog()
{
    FormFixture f;
    f.window.Load();
    Pick(f, kSample);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));

    // A name typed without an extension takes the chosen form's.
    const QString typed = dir_.filePath(QStringLiteral("handed-in"));
    ModalAnswerer answerer([typed](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(files);
        const QString png = files->nameFilters().filter(QStringLiteral("*.png")).value(0);
        QVERIFY(!png.isEmpty());
        files->selectNameFilter(png);
        emit files->filterSelected(png);
        QVERIFY(ChooseFile(files, typed));
        static_cast<QDialog *>(files)->accept();
    });
    QTest::mouseClick(f.window.fileControls()->button(2), Qt::LeftButton);
    QTRY_COMPARE(answerer.dialogs, 1);
    QTRY_VERIFY(QFileInfo::exists(typed + QStringLiteral(".png")));
    QCOMPARE(QImage(typed + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32),
             f.window.staff().image().convertToFormat(QImage::Format_RGB32));
    QVERIFY(answerer.messages.isEmpty());
}

void TestMelodyFile::buttonsWearTheDesignsColours()
{
    FormFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // Keeping the melody in the reset button's cyan, handing it in in the
    // exit button's pink: the face left of the caption, as drawn.
    const std::array<QColor, 4> faces = {
        toQColor(layout::kCommand1.face), toQColor(layout::kCommand1.face),
        toQColor(layout::kCommand5.face), toQColor(layout::kCommand5.face)};
    for (int i = 0; i < 4; ++i) {
        QPushButton *button = f.window.fileControls()->button(i);
        const QImage drawn = button->grab().toImage();
        const QColor face = drawn.pixelColor(drawn.width() / 10, drawn.height() / 2);
        const QColor wanted = faces.at(static_cast<size_t>(i));
        // The style shades the face, lighter or darker, but keeps its hue
        // and a good part of its colour; a grey face has neither.
        const bool sameHue = face.hsvHue() >= 0 && std::abs(face.hsvHue() - wanted.hsvHue()) <= 12;
        QVERIFY2(sameHue && face.hsvSaturation() >= wanted.hsvSaturation() / 3,
                 qPrintable(QStringLiteral("%1: face %2, not of %3")
                                .arg(button->text(), face.name(), wanted.name())));
    }
}

void TestMelodyFile::plainWindowHasNoButtonsButTheShortcuts()
{
    FormFixture f;  // a window with the file controls
    test::SoundRig rig;
    Form1Deps deps{&rig.sound, FormFixture::DefaultPictureDir(), [] {}, [] {}, true};
    Form1 plain(deps);

    // Exactly the designed controls: the added ones, all in the free area,
    // are the whole difference.
    const auto named = [](const QWidget &w, QStringList *added) {
        QStringList names;
        for (const QWidget *child : w.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (added && toQRect(layout::kExtrasArea).contains(child->geometry()))
                *added << child->objectName();
            else
                names << child->objectName();
        }
        return names;
    };
    QStringList added;
    const QStringList designed = named(f.window, &added);
    for (const char *name : {"OpenButton", "SaveButton", "ExportButton", "PrintButton"})
        QVERIFY2(added.contains(QString::fromLatin1(name)), name);
    // Each button's tip gives its shortcut; the export button's names every
    // form the desktop writes.
    const QStringList tips = {
        QStringLiteral("旋律のファイルを開く (Ctrl+O)"),
        QStringLiteral("旋律をファイルに保存する (Ctrl+S、別名で保存は Ctrl+Shift+S)"),
        QStringLiteral("MIDI、WAV、PNG、PDF、FLAC、Opus、MP3 に書き出す (Ctrl+E)"),
        QStringLiteral("楽譜を印刷する (Ctrl+P)"),
    };
    for (int i = 0; i < 4; ++i)
        QCOMPARE(f.window.fileControls()->button(i)->toolTip(), tips.at(i));
    QCOMPARE(named(plain, nullptr), designed);
    for (int i = 0; i < 4; ++i)
        QVERIFY(!plain.fileControls()->button(i));

    QStringList keys;
    for (const QShortcut *shortcut : plain.findChildren<QShortcut *>())
        keys << shortcut->key().toString();
    keys.sort();
    QCOMPARE(keys, (QStringList{"Ctrl+E", "Ctrl+O", "Ctrl+P", "Ctrl+S", "Ctrl+Shift+S"}));
}

QTEST_MAIN(TestMelodyFile)
#include "tst_melodyfile.moc"
