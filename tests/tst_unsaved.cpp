// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// A melody is never lost without asking: the question before exit, close,
// open and drop, the title's file name and mark, the word that a save
// happened, and taking back a reset or a pick. A plain window does none of it.
#include "facebutton.h"
#include "filecontrols.h"
#include "formcontrols.h"
#include "formfixture.h"
#include "keyboardcontrol.h"
#include "layout.h"
#include "melodyfile.h"
#include "modalanswerer.h"
#include "pupilscreen.h"
#include "qtgeometry.h"
#include "recoverycopy.h"
#include "regularfile.h"
#include "soundrig.h"
#include "staffcanvas.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

using namespace onkai;
using onkai::test::Command4;
using onkai::test::FormFixture;
using onkai::test::ModalAnswerer;
using onkai::test::Pick;
using onkai::test::Screen;

namespace {

const QString kTitle = QString::fromUtf8(layout::kWindowTitle);
constexpr std::array<int, kSlotCount> kFirst = {1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 0};
constexpr std::array<int, kSlotCount> kOther = {6, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3};

constexpr std::chrono::milliseconds kDiskMs{10'000};  // a busy disk to take a small file

// What the recovery copy at `path` holds; nothing when there is none.
std::optional<RecoveredMelody> CopyAt(const QString &path)
{
    const RegularRead read = readRegularFile(path, kMaxMelodyFileBytes);
    return read.bytes ? parseRecoveryBytes(*read.bytes) : std::nullopt;
}

std::array<int, kSlotCount> SavedChoices(const QString &path)
{
    const MelodyReadResult read = readMelodyFile(path);
    return read.melody ? read.melody->choices : std::array<int, kSlotCount>{-1};
}

}  // namespace

class TestUnsaved : public QObject {
    Q_OBJECT

private slots:
    void askedBeforeTheMelodyIsLost_data();
    void askedBeforeTheMelodyIsLost();
    void questionInsideANoteSilencesIt();
    void titleNamesTheFileAndMarksChanges();
    void undoTakesBackResetsAndPicks();
    void plainWindowAsksAndKeepsNothing();
    void recoveryCopyFollowsWhatIsUnsaved_data();
    void recoveryCopyFollowsWhatIsUnsaved();
    void restoredMelodyIsComparedWithItsFile();

private:
    QTemporaryDir dir_;
};

void TestUnsaved::askedBeforeTheMelodyIsLost_data()
{
    QTest::addColumn<QString>("action");  // "exit", "close", "open", "drop"
    QTest::addColumn<QString>("state");   // "saved", "changed", "unsaved", "empty"
    QTest::addColumn<int>("reply");       // the button that answers the question
    QTest::addColumn<bool>("canSave");    // whether the melody's file can be written
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("goesOn");      // the action was done
    QTest::addColumn<bool>("savedFirst");  // the file then holds the melody on screen

    const int save = QMessageBox::Save;
    const int discard = QMessageBox::Discard;
    const int cancel = QMessageBox::Cancel;
    for (const char *action : {"exit", "close", "open", "drop"}) {
        auto row = [action](const char *what) -> QTestData & {
            const QString tag =
                QStringLiteral("%1, %2").arg(QLatin1String(action), QString::fromUtf8(what));
            return QTest::newRow(qPrintable(tag)) << QString::fromLatin1(action);
        };
        row("changed since saved, 保存") << "changed" << save << true << true << true << true;
        row("changed since saved, 保存しない")
            << "changed" << discard << true << true << true << false;
        row("changed since saved, キャンセル")
            << "changed" << cancel << true << true << false << false;
        row("changed, 保存 fails") << "changed" << save << false << true << false << false;
        row("as saved") << "saved" << cancel << true << false << true << false;
        row("never saved, empty") << "empty" << cancel << true << false << true << false;
    }
    // Never saved: 保存 asks for a name first, and the action goes on once
    // the melody is in the file chosen.
    QTest::newRow("exit, never saved, 保存") << "exit"
                                             << "unsaved" << save << true << true << true << true;
    QTest::newRow("exit, never saved, キャンセル")
        << "exit"
        << "unsaved" << cancel << true << true << false << false;
}

void TestUnsaved::askedBeforeTheMelodyIsLost()
{
    QFETCH(QString, action);
    QFETCH(QString, state);
    QFETCH(int, reply);
    QFETCH(bool, canSave);
    QFETCH(bool, asked);
    QFETCH(bool, goesOn);
    QFETCH(bool, savedFirst);

    const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'_');
    const QString kept = dir_.filePath(tag + QStringLiteral("-kept.onkai"));
    const QString other = dir_.filePath(tag + QStringLiteral("-other.onkai"));
    QString error;
    QVERIFY(writeMelodyFile(other, {kOther, {}, {}}, &error));

    FormFixture f;
    f.window.Load();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    if (state == u"saved" || state == u"changed") {
        Pick(f, kFirst);
        QVERIFY(f.window.fileControls()->saveTo(kept));
        if (state == u"changed")
            f.window.Command4_Click(static_cast<qint16>(gridIndex(6, 2)));
    } else if (state == u"unsaved") {
        Pick(f, kFirst);
    }
    const std::array<int, kSlotCount> inFile = SavedChoices(kept);
    if (!canSave) {
        // Taken as opened from a folder that is not there, then changed: the
        // save that 保存 tries fails.
        f.window.fileControls()->setCurrentPath(dir_.filePath(QStringLiteral("nowhere/x.onkai")));
        f.window.Command4_Click(static_cast<qint16>(gridIndex(6, 3)));
    }
    const QString savePath = f.window.fileControls()->currentPath();
    const std::array<int, kSlotCount> shown = f.window.model().SlotChoice;

    // Any file dialog is answered with the file the action wants: `other` to
    // open, or `kept` to save a melody that has no file yet.
    ModalAnswerer answerer([&](QDialog *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(files);
        const QString path = files->acceptMode() == QFileDialog::AcceptSave ? kept : other;
        files->selectFile(path);
        if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(path).fileName());
        static_cast<QDialog *>(files)->accept();
    });
    answerer.reply = static_cast<QMessageBox::StandardButton>(reply);

    if (action == u"exit") {
        f.window.Command5_Click();
    } else if (action == u"close") {
        f.window.close();
    } else if (action == u"open") {
        f.window.fileControls()->openAsked();
    } else {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(other)});
        const QPoint at(700, 100);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f.window, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&f.window, &drop);
        QVERIFY(drop.isAccepted());
        // The drop is opened once its own event is over.
        QVERIFY(answerer.boxes.isEmpty());
        QCoreApplication::processEvents();
    }

    QList<ModalAnswerer::Box> questions;
    for (const ModalAnswerer::Box &box : answerer.boxes) {
        if (box.text == QStringLiteral("保存しますか？"))
            questions << box;
    }
    QCOMPARE(questions.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(questions[0].title, kTitle);
        QCOMPARE(questions[0].buttons.size(), 3);
        for (const char *button : {"保存", "保存しない", "キャンセル"})
            QVERIFY2(questions[0].buttons.contains(QString::fromUtf8(button)), button);
    }
    // A failed save said so, in a box of its own.
    QCOMPARE(answerer.boxes.size(), questions.size() + (canSave ? 0 : 1));

    const bool ending = action == u"exit" || action == u"close";
    if (ending) {
        QCOMPARE(f.ended, goesOn ? 1 : 0);
        QCOMPARE(f.out.closeCount(), goesOn ? 1 : 0);
        if (!goesOn)
            QVERIFY(f.window.isVisible());
    } else {
        QCOMPARE(f.window.model().SlotChoice, goesOn ? kOther : shown);
        QCOMPARE(f.window.fileControls()->currentPath(), goesOn ? other : savePath);
    }
    if (savedFirst)
        QCOMPARE(SavedChoices(kept), shown);
    else if (state == u"unsaved")
        QVERIFY(!QFileInfo::exists(kept));
    else
        QCOMPARE(SavedChoices(kept), inFile);
}

void TestUnsaved::questionInsideANoteSilencesIt()
{
    FormFixture f;
    f.window.Load();
    Pick(f, kFirst);
    f.out.clearMessages();

    // The exit clicked during the first note of a playback, and キャンセル:
    // while the question is open nothing sounds; then the playback goes on.
    ModalAnswerer answerer;
    answerer.reply = QMessageBox::Cancel;
    bool silentWhileAsked = false;
    answerer.onMessageBox = [&](const QMessageBox &) {
        silentWhileAsked = f.sound.soundingKeys().none();
    };
    QTimer::singleShot(0, &f.window, [&] { f.window.Command5_Click(); });
    f.window.Command3_Click();
    QCOMPARE(answerer.boxes.size(), 1);
    QVERIFY(silentWhileAsked);
    QCOMPARE(f.ended, 0);
    QVERIFY(f.sound.soundingKeys().none());
    // The first note, A4, was silenced when the question came.
    const auto &sent = f.out.messages();
    QVERIFY(sent.size() > 2);
    QCOMPARE(sent[0].bytes, (test::Bytes{0x90, 69, 0x7F}));
    QCOMPARE(sent[1].bytes, (test::Bytes{0x90, 69, 0x00}));
}

void TestUnsaved::titleNamesTheFileAndMarksChanges()
{
    FormFixture f;
    f.window.Load();
    QLabel *status = f.window.fileControls()->statusLine();
    QVERIFY(status);
    QVERIFY(toQRect(layout::kExtrasArea).contains(status->geometry()));
    QVERIFY(status->text().isEmpty());

    // Before any file: the designed title, marked once the melody has a note;
    // taking the note back leaves nothing to save.
    QCOMPARE(f.window.windowTitle(), kTitle);
    f.window.Command4_Click(static_cast<qint16>(gridIndex(3, 2)));
    QCOMPARE(f.window.windowTitle(), QLatin1Char('*') + kTitle);
    QVERIFY(f.window.fileControls()->isModified());
    f.window.Command4_Click(static_cast<qint16>(gridIndex(3, 2)));
    QCOMPARE(f.window.windowTitle(), kTitle);
    QVERIFY(!f.window.fileControls()->isModified());

    // Saved: the file's name and no mark, and the status line says so.
    Pick(f, kFirst);
    const QString path = dir_.filePath(QStringLiteral("タイトル.onkai"));
    QVERIFY(f.window.fileControls()->saveTo(path));
    const QString named = QStringLiteral("タイトル.onkai - ") + kTitle;
    QCOMPARE(f.window.windowTitle(), named);
    QVERIFY2(status->text().contains(QStringLiteral("タイトル.onkai")) &&
                 status->text().contains(QStringLiteral("保存しました")),
             qPrintable(status->text()));

    // A pick, a reset or other options change what the file would hold.
    f.window.Command4_Click(static_cast<qint16>(gridIndex(6, 0)));
    QCOMPARE(f.window.windowTitle(), QLatin1Char('*') + named);
    f.window.Command4_Click(static_cast<qint16>(gridIndex(6, 0)));
    QCOMPARE(f.window.windowTitle(), named);
    f.window.Command1_Click();
    QCOMPARE(f.window.windowTitle(), QLatin1Char('*') + named);
    QVERIFY(f.window.undo());
    QCOMPARE(f.window.windowTitle(), named);
    f.window.setLessonOptions({ScaleId::Ritsu, InstrumentId::Koto, 600});
    QCOMPARE(f.window.windowTitle(), QLatin1Char('*') + named);

    // Opening another file names it, with nothing to save.
    const QString other = dir_.filePath(QStringLiteral("other.onkai"));
    QString error;
    QVERIFY(writeMelodyFile(other, {kOther, {}, {}}, &error));
    ModalAnswerer answerer;
    answerer.reply = QMessageBox::Discard;
    QVERIFY(f.window.fileControls()->open(other));
    QCOMPARE(f.window.windowTitle(), QStringLiteral("other.onkai - ") + kTitle);
    QVERIFY(answerer.boxes.isEmpty());

    // The status line clears itself after a while.
    QTRY_VERIFY_WITH_TIMEOUT(status->text().isEmpty(), 10'000);
}

void TestUnsaved::undoTakesBackResetsAndPicks()
{
    FormFixture f;
    f.window.Load();
    QVERIFY(!f.window.undo());  // nothing to take back yet
    Pick(f, kFirst);
    const Screen composed(f);

    // A reset, then Ctrl+Z: the melody as it was, silently.
    f.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QTest::keySequence(&f.window, KeyboardControl::kReset);
    QTRY_COMPARE(f.window.model().SlotChoice, (std::array<int, kSlotCount>{}));
    f.out.clearMessages();
    QTest::keySequence(&f.window, QKeySequence::Undo);
    QVERIFY(Screen(f) == composed);
    QCOMPARE(qsizetype(f.out.messages().size()), 0);

    // Reset, a pick, then two steps back: first the pick, then the reset.
    f.window.Command1_Click();
    const Screen cleared(f);
    f.window.Command4_Click(static_cast<qint16>(gridIndex(13, 5)));
    QVERIFY(f.window.undo());
    QVERIFY(Screen(f) == cleared);
    QVERIFY(f.window.undo());
    QVERIFY(Screen(f) == composed);

    // Back through every pick to the empty start, then nothing more.
    int steps = 0;
    while (f.window.undo())
        ++steps;
    QCOMPARE(steps, int(std::count_if(kFirst.begin(), kFirst.end(), [](int c) { return c; })));
    QCOMPARE(f.window.model().SlotChoice, (std::array<int, kSlotCount>{}));
    QCOMPARE(f.window.model().ButtonOn, (std::array<int, kGridButtonCount>{}));

    // A melody opened from a file starts afresh.
    Pick(f, kFirst);
    const QString path = dir_.filePath(QStringLiteral("undo.onkai"));
    QString error;
    QVERIFY(writeMelodyFile(path, {kOther, {}, {}}, &error));
    QVERIFY(f.window.fileControls()->open(path));
    QVERIFY(!f.window.undo());
    QCOMPARE(f.window.model().SlotChoice, kOther);
}

void TestUnsaved::plainWindowAsksAndKeepsNothing()
{
    FormFixture f(FormFixture::DefaultPictureDir(), 1, {}, true);
    f.window.Load();
    RecoveryCopy copy(dir_.filePath(QStringLiteral("plain-recovery")));
    f.window.fileControls()->setRecovery(&copy);
    Pick(f, kFirst);
    copy.flush(kDiskMs);
    QVERIFY(!QFileInfo::exists(copy.copyPath()));
    QCOMPARE(f.window.windowTitle(), kTitle);
    QVERIFY(!f.window.fileControls()->isModified());
    QVERIFY(!f.window.fileControls()->statusLine());
    const QString path = dir_.filePath(QStringLiteral("plain.onkai"));
    QVERIFY(f.window.fileControls()->saveTo(path));
    QCOMPARE(f.window.windowTitle(), kTitle);

    f.window.Command4_Click(static_cast<qint16>(gridIndex(6, 0)));
    f.window.Command1_Click();
    QVERIFY(!f.window.undo());
    QCOMPARE(f.window.model().SlotChoice, (std::array<int, kSlotCount>{}));

    Pick(f, kFirst);
    ModalAnswerer answerer;
    answerer.reply = QMessageBox::Cancel;
    f.window.Command5_Click();
    QVERIFY(answerer.boxes.isEmpty());
    QCOMPARE(f.ended, 1);
}

void TestUnsaved::recoveryCopyFollowsWhatIsUnsaved_data()
{
    QTest::addColumn<QString>("action");  // "exit", "open", "back", "save"
    QTest::addColumn<int>("reply");       // the answer to 保存しますか？
    QTest::addColumn<bool>("kept");       // a copy is there afterwards
    QTest::addColumn<bool>("marked");     // the title marks unsaved changes afterwards
    const int cancel = QMessageBox::Cancel;
    QTest::newRow("exit, 保存") << "exit" << int(QMessageBox::Save) << false << false;
    // Let go of: the program ends (here the fixture only counts it).
    QTest::newRow("exit, 保存しない") << "exit" << int(QMessageBox::Discard) << false << true;
    QTest::newRow("exit, キャンセル") << "exit" << cancel << true << true;
    // The melody stays on screen when no other file is chosen after 保存しない.
    QTest::newRow("open, 保存しない, no file chosen")
        << "open" << int(QMessageBox::Discard) << true << true;
    QTest::newRow("the pick and the options taken back") << "back" << cancel << false << false;
    QTest::newRow("Ctrl+S") << "save" << cancel << false << false;
}

void TestUnsaved::recoveryCopyFollowsWhatIsUnsaved()
{
    QFETCH(QString, action);
    QFETCH(int, reply);
    QFETCH(bool, kept);
    QFETCH(bool, marked);
    const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'_');
    const QString file = dir_.filePath(tag + QStringLiteral(".onkai"));
    QString error;
    QVERIFY(writeMelodyFile(file, {kOther, {}, {}}, &error));

    FormFixture f;
    f.window.Load();
    RecoveryCopy copy(dir_.filePath(tag + QStringLiteral("-recovery")));
    f.window.fileControls()->setRecovery(&copy);
    QVERIFY(f.window.fileControls()->open(file));
    copy.flush(kDiskMs);
    QVERIFY(!CopyAt(copy.copyPath()));
    // A pick: the melody, its options and its file are in the copy.
    f.window.Command4_Click(static_cast<qint16>(gridIndex(6, 2)));
    f.window.setLessonOptions({ScaleId::Ritsu, InstrumentId::Koto, 600});
    copy.flush(kDiskMs);
    std::optional<RecoveredMelody> inCopy = CopyAt(copy.copyPath());
    QVERIFY(inCopy);
    std::array<int, kSlotCount> shown = kOther;
    shown[6] = 3;
    QCOMPARE(inCopy->melody, (MelodyFile{shown, {ScaleId::Ritsu, InstrumentId::Koto, 600}, {}}));
    QCOMPARE(QFileInfo(inCopy->belongsTo), QFileInfo(file));

    // Any file dialog is left without a choice.
    ModalAnswerer answerer([](QDialog *dialog) { dialog->reject(); });
    answerer.reply = static_cast<QMessageBox::StandardButton>(reply);
    if (action == u"exit") {
        f.window.Command5_Click();
    } else if (action == u"open") {
        f.window.fileControls()->openAsked();
    } else if (action == u"back") {
        f.window.Command4_Click(static_cast<qint16>(gridIndex(6, 2)));
        f.window.setLessonOptions({});
    } else {
        QVERIFY(f.window.fileControls()->save());
    }
    copy.flush(kDiskMs);
    QCOMPARE(bool(CopyAt(copy.copyPath())), kept);
    QCOMPARE(f.window.windowTitle().startsWith(u'*'), marked);
}

void TestUnsaved::restoredMelodyIsComparedWithItsFile()
{
    const QString file = dir_.filePath(QStringLiteral("restored.onkai"));
    QString error;
    QVERIFY(writeMelodyFile(file, {kOther, {}, {}}, &error));
    FormFixture f;
    f.window.Load();
    f.window.fileControls()->restore({kFirst, {}, {}}, file);
    QCOMPARE(f.window.model().SlotChoice, kFirst);
    QCOMPARE(f.window.windowTitle(), QStringLiteral("*restored.onkai - ") + kTitle);
    QCOMPARE(f.window.fileControls()->currentPath(), file);
    // What the file holds already is nothing unsaved.
    f.window.fileControls()->restore({kOther, {}, {}}, file);
    QCOMPARE(f.window.windowTitle(), QStringLiteral("restored.onkai - ") + kTitle);
    f.window.fileControls()->restore({kFirst, {}, {}}, QString());
    QCOMPARE(f.window.windowTitle(), QLatin1Char('*') + kTitle);
}

QTEST_MAIN(TestUnsaved)
#include "tst_unsaved.moc"
