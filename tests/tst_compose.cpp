// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "builtinpictures.h"
#include "facebutton.h"
#include "formcontrols.h"
#include "formfixture.h"
#include "picturebox.h"
#include "qtgeometry.h"
#include "soundrig.h"
#include "staffcanvas.h"
#include "stderrcapture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace onkai;
using namespace onkai::test;

namespace {

// QImage's == reports images of different formats as unequal, so pictures from buttons and from
// files are brought to one format before they are compared.
QImage Rgb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage ButtonImage(FaceButton *button)
{
    return Rgb(button->picture().toImage());
}

QImage FileImage(const QString &path)
{
    return Rgb(QImage(path, "JPG"));
}

// Judges a single pixel in the image's own coordinates. Grey runs from 0 for black to 255 for
// white, and below 100 counts as drawn. The point must lie inside the image.
bool Dark(const QImage &image, QPoint p)
{
    return qGray(image.pixel(p)) < 100;
}

// A copy of the run-time pictures that a test may spoil.
struct PictureFolder {
    // Copies twelve files, a normal and a chosen one for each of six rows. The member dir already
    // exists when this body runs.
    PictureFolder()
    {
        for (int row = 0; row < 6; ++row) {
            for (bool chosen : {false, true}) {
                const QString name = toQString(runtimePictureName(row, chosen));
                QFile::copy(FormFixture::DefaultPictureDir() + "/" + name, dir.filePath(name));
            }
        }
    }
    QString path() const { return dir.path(); }
    // Deleted with its contents when the struct goes, so a PictureFolder has to outlive the window
    // that reads from it.
    QTemporaryDir dir;
};

}  // namespace

// Button numbers follow from six rows to a slot: index = slot * 6 + row. So 20 is slot 3, row 2;
// 22 is slot 3, row 4; 83 is slot 13, row 5. SlotChoice holds row + 1, with 0 for none. A picture
// file is named 3 and the row for the chosen look, 2 and the row for the normal one: 32.jpg and
// 22.jpg for button 20.
class TestCompose : public QObject {
    Q_OBJECT

private slots:
    void pickSoundsThenDrawsWithTheChosenPicture();
    void staffReadsTheButtonsLeftEdges();
    void clearAndResetThroughTheButtons();
    void playButtonsThroughRealClicks();
    void clickDuringPickKeepsOneLitButtonPerColumn();
    void pickSendsItsNoteBeforeReadingItsPicture();
    void unreadablePictureFallsBackAndMelodyStays_data();
    void unreadablePictureFallsBackAndMelodyStays();
};

// The pump calls onPass during the pick's wait, which lets the test look at the staff while the
// note sounds. mouseClick returns after the whole pick, drawing included, so the checks that
// follow need no waiting of their own.
void TestCompose::pickSoundsThenDrawsWithTheChosenPicture()
{
    FormFixture f;
    f.window.Load();
    f.window.show();
    const QImage before = f.window.staff().image();
    // The spot must be light at first, or finding it dark later would prove nothing.
    QVERIFY(!Dark(before, {494, 131}));

    // The staff is drawn only after the pick's note has ended.
    bool drawnDuringNote = true;
    // drawnDuringNote starts as true, so the test also fails if the probe does not run. One
    // message sent means that the note-on has gone out and the note-off has not.
    f.pump.onPass = [&] {
        if (f.pump.passes == 50 && f.out.messages().size() == 1)
            drawnDuringNote = Dark(f.window.staff().image(), {494, 131});
    };
    QTest::mouseClick(Command4(f.window, 20), Qt::LeftButton);

    QVERIFY(!drawnDuringNote);
    // 0x45 is 69, the A above middle C; the second message, with velocity 0, ends the note.
    QCOMPARE(BytesOf(f.out), (std::vector<Bytes>{{0x90, 0x45, 0x7F}, {0x90, 0x45, 0x00}}));
    QCOMPARE(f.window.model().SlotChoice[3], 3);
    QCOMPARE(f.window.model().ButtonOn[20], 1);
    QCOMPARE(ButtonImage(Command4(f.window, 20)),
             FileImage(FormFixture::DefaultPictureDir() + "/32.jpg"));
    // Slot 3 alone at A4: head at (493.8, 131.6), stem at x 503.7.
    const QImage after = f.window.staff().image();
    QVERIFY(Dark(after, {494, 131}));
    QVERIFY(Dark(after, {504, 100}));
    // What the box shows is the drawing.
    const QImage shown = Picture1(f.window)->grab(Picture1(f.window)->contentsRect()).toImage();
    QVERIFY(Dark(shown, {494, 131}));
}

void TestCompose::pickSendsItsNoteBeforeReadingItsPicture()
{
    FormFixture f;
    f.window.Load();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    FaceButton *button = Command4(f.window, 20);
    const QImage normal = ButtonImage(button);
    const QImage chosen = FileImage(FormFixture::DefaultPictureDir() + "/32.jpg");
    // If both pictures were alike, the comparisons below could not tell early from late.
    QVERIFY(normal != chosen);

    // Each pass runs onPass before it dispatches window events: on the first
    // pass of the note the picture has not been read yet; once events have
    // been dispatched the chosen picture is on the button, while the note
    // still sounds.
    QList<QImage> seen;
    QList<qsizetype> sentBefore;
    bool paintableDuringNote = false;
    f.pump.onPass = [&] {
        if (f.pump.passes <= 2) {
            seen << ButtonImage(button);
            sentBefore << f.out.messages().size();
        }
        // paintableDuringNote starts as false, so the test fails if pass 50 does not come while
        // the note sounds.
        if (f.pump.passes == 50 && f.out.messages().size() == 1)
            paintableDuringNote = button->updatesEnabled();
    };
    QTest::mouseClick(button, Qt::LeftButton);

    // value(0) gives a default when the list is empty, so a pick without passes fails here instead
    // of stopping the program.
    QCOMPARE(sentBefore.value(0), 1);  // the note-on left first
    QVERIFY2(seen.value(0) == normal, "the picture was read before the note-on");
    QVERIFY2(seen.value(1) == chosen, "the chosen picture was not shown during the note");
    QVERIFY(paintableDuringNote);  // the deferred press paint is not held back
    QCOMPARE(ButtonImage(button), chosen);
}

void TestCompose::staffReadsTheButtonsLeftEdges()
{
    FormFixture f;
    f.window.Load();
    // Set in the model directly, with no click: ButtonOn stays 0, yet the note is drawn, so the
    // staff follows SlotChoice.
    f.window.model().SlotChoice[3] = 3;
    f.window.DrawScore();
    QVERIFY(Dark(f.window.staff().image(), {504, 100}));

    // 40 window pixels further right is 32 staff units, 39.8 picture pixels.
    Command4(f.window, 18)->move(Command4(f.window, 18)->x() + 40, Command4(f.window, 18)->y());
    // Button 18 is row 0 of slot 3. Its left edge places the slot's note, though the chosen note
    // belongs to row 2.
    f.window.DrawScore();
    QVERIFY(!Dark(f.window.staff().image(), {504, 100}));
    // The stem was at x 503.7, and 503.7 + 39.8 = 543.5, so it now covers column 543.
    QVERIFY(Dark(f.window.staff().image(), {543, 100}));
}

void TestCompose::clearAndResetThroughTheButtons()
{
    FormFixture f;
    f.window.Load();
    QTest::mouseClick(Command4(f.window, 20), Qt::LeftButton);
    QTest::mouseClick(Command4(f.window, 83), Qt::LeftButton);
    // Drops what the two picks sent, so that the empty lists below speak for the clear and the
    // reset alone.
    f.out.clearMessages();

    QTest::mouseClick(Command4(f.window, 20), Qt::LeftButton);  // a clear
    QCOMPARE(f.window.model().SlotChoice[3], 0);
    QVERIFY(f.out.messages().empty());
    QVERIFY(!Dark(f.window.staff().image(), {494, 131}));
    QCOMPARE(ButtonImage(Command4(f.window, 20)),
             FileImage(FormFixture::DefaultPictureDir() + "/22.jpg"));

    // Slot 13 is still chosen here, which gives the reset something to undo.
    QTest::mouseClick(Command1(f.window), Qt::LeftButton);  // reset
    QVERIFY(f.out.messages().empty());
    QCOMPARE(f.window.model().SlotChoice, (std::array<int, kSlotCount>{}));
    QCOMPARE(f.window.model().ButtonOn, (std::array<int, kGridButtonCount>{}));
    // Compared as whole images: a single leftover pixel of a note would fail.
    QCOMPARE(f.window.staff().image(), f.window.staff().background());
    for (int index = 0; index < kGridButtonCount; ++index) {
        const QString file = FormFixture::DefaultPictureDir() + "/" +
                             toQString(runtimePictureName(rowOfIndex(index), false));
        QCOMPARE(ButtonImage(Command4(f.window, index)), FileImage(file));
    }
}

void TestCompose::playButtonsThroughRealClicks()
{
    FormFixture f;
    f.window.Load();
    const qint64 start = f.clock.nowNs();
    QTest::mouseClick(Command2(f.window), Qt::LeftButton);
    // With no note chosen, a run still sends 18 messages and takes at least 3200 ms, counted on
    // the fixture's fake clock.
    QCOMPARE(qsizetype(f.out.messages().size()), 18);
    QVERIFY(f.clock.nowNs() - start >= FakeClock::msToNs(3200));

    f.out.clearMessages();
    // A pick for slot 13 made during bar 1 of a four-bar run is heard at step 20.
    const qint64 runStart = f.clock.nowNs();
    bool picked = false;
    f.pump.onPass = [&] {
        if (!picked && f.clock.nowNs() - runStart >= FakeClock::msToNs(300)) {
            // Set before the click, because the pick waits as well and its passes call onPass
            // again; set afterwards, the condition would still hold and clicks would nest.
            picked = true;
            QTest::mouseClick(Command4(f.window, 83), Qt::LeftButton);
        }
    };
    QTest::mouseClick(Command3(f.window), Qt::LeftButton);
    const std::vector<Bytes> sent = BytesOf(f.out);
    // 2 + 2 * 19 + 3 = 43. The count is checked first, as the fixed positions below must lie
    // inside the list.
    QCOMPARE(sent.size(), 2 + 2 * 19 + 3);
    QCOMPARE(sent[1], (Bytes{0x90, 0x3E, 0x7F}));   // the pick's own note
    QCOMPARE(sent[38], (Bytes{0x90, 0x3E, 0x7F}));  // step 20 plays it
    QCOMPARE(sent[39], (Bytes{0x90, 0x3E, 0x00}));
}

// The second pick starts on pass 30, inside the first one's wait, and so ends before the first
// resumes. The first pick finishes last, but must not bring back its own choice, picture or note.
void TestCompose::clickDuringPickKeepsOneLitButtonPerColumn()
{
    FormFixture f;
    f.window.Load();
    bool clicked = false;
    f.pump.onPass = [&] {
        if (!clicked && f.pump.passes == 30) {
            clicked = true;
            QTest::mouseClick(Command4(f.window, 22), Qt::LeftButton);
        }
    };
    QTest::mouseClick(Command4(f.window, 20), Qt::LeftButton);

    QCOMPARE(f.window.model().SlotChoice[3], 5);
    QCOMPARE(f.window.model().ButtonOn[20], 0);
    QCOMPARE(f.window.model().ButtonOn[22], 1);
    const QString dir = FormFixture::DefaultPictureDir();
    QCOMPARE(ButtonImage(Command4(f.window, 22)), FileImage(dir + "/34.jpg"));
    QCOMPARE(ButtonImage(Command4(f.window, 20)), FileImage(dir + "/22.jpg"));
    // The staff shows E4 for slot 3 (head centre y 155.9), not A4.
    QVERIFY(Dark(f.window.staff().image(), {494, 156}));
    QVERIFY(!Dark(f.window.staff().image(), {494, 131}));
}

void TestCompose::unreadablePictureFallsBackAndMelodyStays_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    // No branch below handles this kind: the file is created and left without bytes.
    QTest::newRow("empty") << "empty";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("random bytes") << "random";
    QTest::newRow("a PNG named .jpg") << "png";
}

void TestCompose::unreadablePictureFallsBackAndMelodyStays()
{
    QFETCH(QString, kind);
    PictureFolder pictures;
    const QString chosenFile = pictures.dir.filePath("32.jpg");
    const QString normalFile = pictures.dir.filePath("22.jpg");
    // Both pictures of row 2 are spoiled, so that a pick and a clear each meet a bad file; the
    // other rows keep good ones.
    for (const QString &file : {chosenFile, normalFile}) {
        QByteArray good;
        {
            QFile in(file);
            QVERIFY(in.open(QIODevice::ReadOnly));
            good = in.readAll();
        }
        // Removed instead of overwritten, since a copy takes over the permissions of its source,
        // which may be read-only.
        QFile::remove(file);
        if (kind == "missing")
            continue;
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        if (kind == "truncated") {
            out.write(good.left(good.size() / 3));
        } else if (kind == "random") {
            QByteArray noise(4096, Qt::Uninitialized);
            // A fixed seed gives the same noise in each run, so a failure can be repeated.
            QRandomGenerator rng(7);
            for (char &c : noise)
                c = char(rng.bounded(256));
            out.write(noise);
        } else if (kind == "png") {
            QBuffer png;
            png.open(QIODevice::WriteOnly);
            // The PNG holds the normal look. If it were accepted by its content, button 20 would
            // show rowPicture(2) plain, not the chosenLook expected below.
            rowPicture(2).save(&png, "PNG");
            out.write(png.data());
        }
    }

    // Capturing starts before the window is made, so messages from its loading are counted as
    // well.
    StderrCapture capture;
    FormFixture f(pictures.path());
    f.window.Load();
    QTest::mouseClick(Command4(f.window, 20), Qt::LeftButton);  // pick: 32.jpg
    QTest::mouseClick(Command4(f.window, 20), Qt::LeftButton);  // clear: 22.jpg
    QTest::mouseClick(Command4(f.window, 20), Qt::LeftButton);  // pick again
    QTest::mouseClick(Command4(f.window, 83), Qt::LeftButton);  // a good file
    const QByteArray said = capture.text();
    // stderr is given back before the checks, since a failing one leaves the function at once.
    capture.restore();

    // Pictures: the built-in ones, the chosen one in the chosen look.
    QCOMPARE(ButtonImage(Command4(f.window, 20)), Rgb(chosenLook(rowPicture(2))));
    QCOMPARE(ButtonImage(Command4(f.window, 83)), FileImage(pictures.dir.filePath("35.jpg")));
    // Melody, sound and staff as if the loads had worked.
    QCOMPARE(f.window.model().SlotChoice[3], 3);
    QCOMPARE(f.window.model().SlotChoice[13], 6);
    // Three picks send a note-on and a note-off each, 3 * 2 = 6; the clear sends nothing.
    QCOMPARE(qsizetype(f.out.messages().size()), 6);
    QVERIFY(Dark(f.window.staff().image(), {494, 131}));
    // Said once for each file, naming it.
    QCOMPARE(said.count("32.jpg"), 1);
    QCOMPARE(said.count("22.jpg"), 1);
    // Two picks need 32.jpg, but it is reported once. The total of 2 also shows that the good
    // 35.jpg caused no message.
    QCOMPARE(said.count("onkai:"), 2);
    QTest::mouseClick(Command1(f.window), Qt::LeftButton);  // a reset still works
    // Back to the built-in picture in its normal look, as 22.jpg is spoiled too.
    QCOMPARE(ButtonImage(Command4(f.window, 20)), Rgb(rowPicture(2)));
}

QTEST_MAIN(TestCompose)
#include "tst_compose.moc"
