// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The lesson's options in the window: each scale's keys in what a pick and
// the phrase send, its pictures and names on the grid, the instrument's
// program change, the tempo on the injected clock, the selectors and the
// stored choice.

#include "builtinpictures.h"
#include "drawscore.h"
#include "facebutton.h"
#include "formcontrols.h"
#include "formfixture.h"
#include "layout.h"
#include "lessonsettings.h"
#include "phrase.h"
#include "picturenames.h"
#include "qtgeometry.h"
#include "soundrig.h"
#include "staffcanvas.h"
#include "stderrcapture.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace onkai;
using namespace onkai::test;

namespace {

using Keys = std::array<int, kRowCount>;

Bytes Program(int dataByte)
{
    return {0xC0, quint8(dataByte), 0x00};
}

// Slot s holds row s mod 6, so every row is played at least twice.
int RowOfSlot(int slot)
{
    return slot % kRowCount;
}

// What the four-bar phrase must send with RowOfSlot's melody in a scale
// whose rows sound `keys`.
std::vector<Bytes> FourBars(const Keys &keys)
{
    std::vector<Bytes> result;
    for (const PhraseStep &step : kPhrase) {
        switch (step.kind) {
            case PhraseStep::Kind::FixedNote:
                result.insert(result.end(), {SoundingBytes(69), SilencingBytes(69)});
                break;
            case PhraseStep::Kind::SlotNote: {
                const int key = keys.at(size_t(RowOfSlot(step.slot)));
                result.insert(result.end(), {SoundingBytes(key), SilencingBytes(key)});
                break;
            }
            case PhraseStep::Kind::Rest:
                result.push_back(SilencingBytes(60));
                break;
        }
    }
    return result;
}

QImage Rgb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage FileImage(const QString &path)
{
    return Rgb(QImage(path, "JPG"));
}

// A wait on the fake clock ends at the first dispatch pass at or after its
// deadline, which may be a millisecond late.
bool LastsMs(qint64 beginNs, qint64 endNs, int ms)
{
    return endNs - beginNs >= FakeClock::msToNs(ms) && endNs - beginNs <= FakeClock::msToNs(ms + 1);
}

// The user's pick of item `index` in a list, through the keyboard.
void Choose(QComboBox *list, int index)
{
    list->setFocus();
    while (list->currentIndex() < index)
        QTest::keyClick(list, Qt::Key_Down);
    while (list->currentIndex() > index)
        QTest::keyClick(list, Qt::Key_Up);
}

// The three selectors, found by their names: scale, instrument, tempo.
std::array<QComboBox *, 3> Selectors(const QWidget &window)
{
    return {Named<QComboBox>(window, QStringLiteral("ScaleList")),
            Named<QComboBox>(window, QStringLiteral("InstrumentList")),
            Named<QComboBox>(window, QStringLiteral("TempoList"))};
}

// The caption that names `list`: the label whose buddy it is.
QLabel *CaptionOf(const QWidget &window, const QWidget *list)
{
    for (QLabel *label : window.findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        if (label->buddy() == list)
            return label;
    }
    return nullptr;
}

}  // namespace

Q_DECLARE_METATYPE(onkai::ScaleId)
Q_DECLARE_METATYPE(onkai::InstrumentId)
Q_DECLARE_METATYPE(onkai::LessonOptions)
Q_DECLARE_METATYPE(Keys)
Q_DECLARE_METATYPE(std::vector<Bytes>)

class TestScales : public QObject {
    Q_OBJECT

private slots:
    void scalesSoundTheirKeys_data();
    void scalesSoundTheirKeys();
    void changingTheScaleKeepsTheSlots_data();
    void changingTheScaleKeepsTheSlots();
    void windowShowsEachScalesStaff_data();
    void windowShowsEachScalesStaff();
    void unreadableFilesFallBackToTheScalesOwnPictures();
    void programChanges_data();
    void programChanges();
    void programIsSentAgainOnEveryOpen();
    void tempoSetsTheStepLengths_data();
    void tempoSetsTheStepLengths();
    void selectorsStandInTheFreeArea();
    void selectorsApplyTheUsersChoice();
    void plainWindowHasNoSelectors();
    void storedChoiceRoundTrips_data();
    void storedChoiceRoundTrips();
    void damagedStoredChoiceReadsAsDefaults();
};

// The keys of rows 0 to 5 as the lesson names the scales' pitches.
void TestScales::scalesSoundTheirKeys_data()
{
    QTest::addColumn<ScaleId>("scale");
    QTest::addColumn<Keys>("keys");
    QTest::newRow("minyo: D5 C5 A4 G4 E4 D4") << ScaleId::Minyo << Keys{74, 72, 69, 67, 64, 62};
    QTest::newRow("miyakobushi: D5 B-flat4 A4 G4 E-flat4 D4")
        << ScaleId::Miyakobushi << Keys{74, 70, 69, 67, 63, 62};
    QTest::newRow("ritsu: D5 B4 A4 G4 E4 D4") << ScaleId::Ritsu << Keys{74, 71, 69, 67, 64, 62};
    QTest::newRow("ryukyu: D5 C-sharp5 A4 G4 F-sharp4 D4")
        << ScaleId::Ryukyu << Keys{74, 73, 69, 67, 66, 62};
}

void TestScales::scalesSoundTheirKeys()
{
    QFETCH(ScaleId, scale);
    QFETCH(Keys, keys);

    FormFixture f(FormFixture::DefaultPictureDir(), 1, {scale, InstrumentId::Piano, 400});
    f.window.Load();
    std::vector<Bytes> picks;
    for (int s = 0; s < kSlotCount; ++s) {
        const int key = keys.at(size_t(RowOfSlot(s)));
        picks.insert(picks.end(), {SoundingBytes(key), SilencingBytes(key)});
        QTest::mouseClick(Command4(f.window, gridIndex(s, RowOfSlot(s))), Qt::LeftButton);
    }
    QCOMPARE(BytesOf(f.out), picks);

    f.out.clearMessages();
    QTest::mouseClick(Command3(f.window), Qt::LeftButton);
    QCOMPARE(BytesOf(f.out), FourBars(keys));
}

void TestScales::changingTheScaleKeepsTheSlots_data()
{
    QTest::addColumn<ScaleId>("scale");
    QTest::addColumn<int>("key");  // that row 1 now sounds
    QTest::newRow("miyakobushi") << ScaleId::Miyakobushi << 70;
    QTest::newRow("ritsu") << ScaleId::Ritsu << 71;
    QTest::newRow("ryukyu") << ScaleId::Ryukyu << 73;
}

void TestScales::changingTheScaleKeepsTheSlots()
{
    QFETCH(ScaleId, scale);
    QFETCH(int, key);

    FormFixture f;
    f.window.Load();
    f.window.show();
    QTest::mouseClick(Command4(f.window, gridIndex(0, 1)), Qt::LeftButton);  // slot 0: C5
    QTest::mouseClick(Command4(f.window, gridIndex(1, 4)), Qt::LeftButton);  // slot 1: E4
    const MelodyModel before = f.window.model();
    const QImage minyoStaff = f.window.staff().image();
    f.out.clearMessages();

    f.window.setLessonOptions({scale, InstrumentId::Piano, 400});
    QVERIFY(f.out.messages().empty());  // nothing sounds, and piano stays piano
    QCOMPARE(f.window.model().SlotChoice, before.SlotChoice);
    QCOMPARE(f.window.model().ButtonOn, before.ButtonOn);
    QCOMPARE(f.window.model().PitchOffset[2], qint16(key - 60));
    // Row 1 moves to B4's line in two of the scales; the staff is redrawn.
    QVERIFY(f.window.staff().image() != f.window.staff().background());
    QVERIFY(f.window.staff().image() != minyoStaff);

    // Every button shows its file of the new scale, lit ones their chosen one,
    // and says the new pitch.
    for (int index = 0; index < kGridButtonCount; ++index) {
        const bool chosen = before.ButtonOn.at(size_t(index)) != 0;
        const int row = rowOfIndex(index);
        const QString path = FormFixture::DefaultPictureDir() + "/" +
                             toQString(runtimePictureName(scale, row, chosen));
        QCOMPARE(f.window.picturePath(row, chosen), path);
        QVERIFY2(Rgb(Command4(f.window, index)->picture().toImage()) == FileImage(path),
                 qPrintable(path));
        QVERIFY(Command4(f.window, index)
                    ->accessibleName()
                    .contains(QString::fromUtf8(rowOf(scale, row).spokenName)));
    }

    // Slot 0 plays the new key in the phrase; a pick on row 1 sounds it too.
    QTest::mouseClick(Command2(f.window), Qt::LeftButton);
    QCOMPARE(BytesOf(f.out).at(2), SoundingBytes(key));
    f.out.clearMessages();
    QTest::mouseClick(Command4(f.window, gridIndex(5, 1)), Qt::LeftButton);
    QCOMPARE(BytesOf(f.out), (std::vector<Bytes>{SoundingBytes(key), SilencingBytes(key)}));

    // Back to the lesson's own scale: the folk-song pictures and keys again.
    f.window.setLessonOptions({});
    QCOMPARE(Rgb(Command4(f.window, gridIndex(0, 1))->picture().toImage()),
             FileImage(FormFixture::DefaultPictureDir() + "/31.jpg"));
    QCOMPARE(f.window.model().PitchOffset, kPitchOffsets);
}

void TestScales::windowShowsEachScalesStaff_data()
{
    QTest::addColumn<ScaleId>("scale");
    QTest::addColumn<bool>("accidentals");
    QTest::newRow("minyo") << ScaleId::Minyo << false;
    QTest::newRow("miyakobushi") << ScaleId::Miyakobushi << true;
    QTest::newRow("ritsu") << ScaleId::Ritsu << false;
    QTest::newRow("ryukyu") << ScaleId::Ryukyu << true;
}

// The whole window, grabbed after a melody mostly on rows 1 and 4 was
// clicked in, kept as window-<scale>.png in the test's build folder. In
// front of such a note's head the grab has a sign's worth of ink that the staff picture
// has not, in the scales with sharps and flats, and none in the others.
void TestScales::windowShowsEachScalesStaff()
{
    QFETCH(ScaleId, scale);
    QFETCH(bool, accidentals);

    FormFixture f(FormFixture::DefaultPictureDir(), 1, {scale, InstrumentId::Piano, 400});
    f.window.Load();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const std::array<int, kSlotCount> rows = {1, 4, 4, 1, 1, 4, 0, 4, 1, 2, 4, 1, 1, 5};
    for (int s = 0; s < kSlotCount; ++s)
        QTest::mouseClick(Command4(f.window, gridIndex(s, rows.at(size_t(s)))), Qt::LeftButton);

    const QImage grab = Rgb(f.window.grab().toImage());
    QVERIFY(grab.save(
        QStringLiteral(QT_TESTCASE_BUILDDIR "/window-%1.png").arg(toQString(scaleIdName(scale)))));
    const QImage staff = Rgb(staffPicture());
    const QPoint staffOrigin = toQRect(layout::kPicture1).topLeft() +
                               QPoint(layout::kPicture1Border, layout::kPicture1Border);

    // The slots with no note close before them: the first of each pair and
    // the quarters. (Behind the first of a pair, its stem and beam pass
    // through the box; the staff's own tests probe those signs.)
    for (int s : {0, 2, 4, 5, 7, 8, 10, 12}) {
        const int row = rows.at(size_t(s));
        QVERIFY(row == 1 || row == 4);
        // The stem's x in picture pixels, the head's centre from the table,
        // and the box a sign stands in: 22 to 31 px left of the stem, 15 px
        // above and below the head centre.
        const double stemX = 1.242496 * (0.8 * layout::kSlotX.at(size_t(s)) + staff::SlotShiftX(s));
        const double headY = 1.012502 * (rowOf(scale, row).staffY + 97);
        int added = 0;
        for (int y = int(headY) - 15; y <= int(headY) + 15; ++y) {
            for (int x = int(stemX) - 31; x <= int(stemX) - 22; ++x) {
                const bool dark = qGray(grab.pixel(staffOrigin + QPoint(x, y))) < 128;
                const bool printed = qGray(staff.pixel(x, y)) < 128;
                added += dark && !printed ? 1 : 0;
            }
        }
        if (accidentals)
            QVERIFY2(added >= 20, qPrintable(QStringLiteral("slot %1: %2 px").arg(s).arg(added)));
        else
            QVERIFY2(added == 0, qPrintable(QStringLiteral("slot %1: %2 px").arg(s).arg(added)));
    }
}

void TestScales::unreadableFilesFallBackToTheScalesOwnPictures()
{
    QTemporaryDir emptyFolder;
    StderrCapture errors;
    FormFixture f(emptyFolder.path(), 1, {ScaleId::Ryukyu, InstrumentId::Piano, 400});
    f.window.Load();
    const int index = gridIndex(2, 4);  // F-sharp 4
    QCOMPARE(Rgb(Command4(f.window, index)->picture().toImage()),
             Rgb(rowPicture(ScaleId::Ryukyu, 4)));
    QTest::mouseClick(Command4(f.window, index), Qt::LeftButton);
    QCOMPARE(Rgb(Command4(f.window, index)->picture().toImage()),
             Rgb(chosenLook(rowPicture(ScaleId::Ryukyu, 4))));
    // The melody goes on: the pick sounded and was stored.
    QCOMPARE(BytesOf(f.out), (std::vector<Bytes>{SoundingBytes(66), SilencingBytes(66)}));
    QCOMPARE(f.window.model().SlotChoice[2], 5);
    // Each missing file of the scale is reported once, by its own name.
    const QString said = QString::fromLocal8Bit(errors.text());
    QCOMPARE(said.count("ryukyu/24.jpg"), 1);
    QCOMPARE(said.count("ryukyu/34.jpg"), 1);
}

void TestScales::programChanges_data()
{
    QTest::addColumn<InstrumentId>("atStart");
    QTest::addColumn<QList<InstrumentId>>("chosenLater");
    QTest::addColumn<std::vector<Bytes>>("programChanges");

    QTest::newRow("piano throughout: none")
        << InstrumentId::Piano << QList<InstrumentId>{} << std::vector<Bytes>{};
    QTest::newRow("koto at start: GM 108")
        << InstrumentId::Koto << QList<InstrumentId>{} << std::vector<Bytes>{Program(107)};
    QTest::newRow("shamisen at start: GM 107")
        << InstrumentId::Shamisen << QList<InstrumentId>{} << std::vector<Bytes>{Program(106)};
    QTest::newRow("shakuhachi at start: GM 78")
        << InstrumentId::Shakuhachi << QList<InstrumentId>{} << std::vector<Bytes>{Program(77)};
    QTest::newRow("piano, then koto, then piano again: GM 1")
        << InstrumentId::Piano << QList<InstrumentId>{InstrumentId::Koto, InstrumentId::Piano}
        << std::vector<Bytes>{Program(107), Program(0)};
    QTest::newRow("the same instrument again sends nothing more")
        << InstrumentId::Shamisen << QList<InstrumentId>{InstrumentId::Shamisen}
        << std::vector<Bytes>{Program(106)};
}

void TestScales::programChanges()
{
    QFETCH(InstrumentId, atStart);
    QFETCH(QList<InstrumentId>, chosenLater);
    QFETCH(std::vector<Bytes>, programChanges);

    FormFixture f(FormFixture::DefaultPictureDir(), 1, {ScaleId::Minyo, atStart, 400});
    QVERIFY(f.out.messages().empty());  // nothing is open yet
    f.window.Load();
    for (InstrumentId instrument : chosenLater) {
        QTest::mouseClick(Command4(f.window, 0), Qt::LeftButton);
        f.window.setLessonOptions({ScaleId::Minyo, instrument, 400});
    }
    QTest::mouseClick(Command4(f.window, 0), Qt::LeftButton);
    QTest::mouseClick(Command2(f.window), Qt::LeftButton);

    std::vector<Bytes> sent;
    for (const Bytes &bytes : BytesOf(f.out)) {
        if (bytes[0] != kNoteOnStatus)
            sent.push_back(bytes);
    }
    QCOMPARE(sent, programChanges);
    // The first one goes out as the output opens, before any note.
    if (atStart != InstrumentId::Piano)
        QCOMPARE(BytesOf(f.out).front(), programChanges.front());
}

void TestScales::programIsSentAgainOnEveryOpen()
{
    SoundRig rig;
    rig.sound.setProgram(106);
    QVERIFY(rig.out.messages().empty());  // nothing open: nothing sent
    QVERIFY(rig.sound.openDefault());
    QVERIFY(rig.sound.openDefault());
    rig.sound.setProgram(77);
    QCOMPARE(BytesOf(rig.out), (std::vector<Bytes>{Program(106), Program(106), Program(77)}));
    rig.sound.closeOutput();
    rig.sound.setProgram(0);
    QCOMPARE(qsizetype(rig.out.messages().size()), 3);  // closed for good
}

void TestScales::tempoSetsTheStepLengths_data()
{
    QTest::addColumn<int>("quarterMs");
    for (int ms : {kMinQuarterMs, kDefaultQuarterMs, 555, kSlowQuarterMs, kMaxQuarterMs})
        QTest::addRow("%d ms", ms) << ms;
}

void TestScales::tempoSetsTheStepLengths()
{
    QFETCH(int, quarterMs);
    FormFixture f(FormFixture::DefaultPictureDir(), 1,
                  {ScaleId::Ritsu, InstrumentId::Piano, quarterMs});
    f.window.Load();
    // A pick sounds 100 ms at every tempo.
    QTest::mouseClick(Command4(f.window, 0), Qt::LeftButton);
    QCOMPARE(qsizetype(f.out.messages().size()), 2);
    QVERIFY(LastsMs(f.out.messages()[0].timeNs, f.out.messages()[1].timeNs, 100));

    f.out.clearMessages();
    const qint64 start = f.clock.nowNs();
    f.window.Command3_Click();
    const auto &messages = f.out.messages();
    // Every note from its on to its off, every rest from its silence to the
    // next step: quarters (the fixed notes, the rests, slots 4 and 7) last
    // quarterMs, the other slots half of it.
    int m = 0;
    int nominalMs = 0;
    for (size_t i = 0; i < kPhrase.size(); ++i) {
        const PhraseStep &step = kPhrase[i];
        const bool quarter =
            step.kind != PhraseStep::Kind::SlotNote || step.slot == 4 || step.slot == 7;
        const int expected = quarter ? quarterMs : quarterMs / 2;
        nominalMs += expected;
        const qint64 begin = messages[m].timeNs;
        const qint64 end = step.kind == PhraseStep::Kind::Rest
                               ? (i + 1 < kPhrase.size() ? messages[m + 1].timeNs : f.clock.nowNs())
                               : messages[m + 1].timeNs;
        QVERIFY2(LastsMs(begin, end, expected),
                 qPrintable(QStringLiteral("step %1 lasts %2 ns").arg(i + 1).arg(end - begin)));
        m += step.kind == PhraseStep::Kind::Rest ? 1 : 2;
    }
    QCOMPARE(m, int(messages.size()));
    const qint64 took = f.clock.nowNs() - start;
    QVERIFY(took >= FakeClock::msToNs(nominalMs));
    QVERIFY(took <= FakeClock::msToNs(nominalMs + int(kPhrase.size())));
}

void TestScales::selectorsStandInTheFreeArea()
{
    FormFixture f;
    const std::array<QComboBox *, 3> lists = Selectors(f.window);
    const QStringList captions = {"音階", "音色", "速さ"};
    const QStringList keys = {"(S)", "(I)", "(T)"};
    for (size_t i = 0; i < lists.size(); ++i) {
        QCOMPARE(lists[i]->parentWidget(), &f.window);
        QCOMPARE(lists[i]->geometry(), toQRect(layout::kSelectorLists.at(i)));
        QVERIFY(toQRect(layout::kExtrasArea).contains(lists[i]->geometry()));
        const QLabel *caption = CaptionOf(f.window, lists[i]);
        QVERIFY(caption);
        // The caption shows the key that reaches its list, whole.
        QCOMPARE(caption->text(), captions.at(qsizetype(i)) + keys.at(qsizetype(i)));
        QVERIFY(toQRect(layout::kSelectorCaptions.at(i)).contains(caption->geometry()));
        QVERIFY2(caption->fontMetrics().horizontalAdvance(caption->text()) <=
                     caption->contentsRect().width(),
                 qPrintable(caption->text()));
        QCOMPARE(lists[i]->accessibleName(), captions.at(qsizetype(i)));
    }
    QCOMPARE(lists[0]->count(), 4);
    QCOMPARE(lists[0]->itemText(0), QStringLiteral("民謡音階"));
    QCOMPARE(lists[0]->itemText(3), QStringLiteral("沖縄音階"));
    QCOMPARE(lists[1]->itemText(1), QStringLiteral("箏"));
    QCOMPARE(lists[2]->count(), 3);
    QCOMPARE(lists[2]->currentText(), QStringLiteral("ふつう"));
    QCOMPARE(lists[0]->currentText(), QStringLiteral("民謡音階"));
    QCOMPARE(lists[1]->currentText(), QStringLiteral("ピアノ"));

    // The keys the captions show reach their lists.
    f.window.show();
    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    const std::array<Qt::Key, 3> letters = {Qt::Key_S, Qt::Key_I, Qt::Key_T};
    for (size_t i = 0; i < lists.size(); ++i) {
        QTest::keyClick(&f.window, letters.at(i), Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), lists[i]);
    }

    // A tempo that is no preset gets an entry of its own.
    f.window.setLessonOptions({ScaleId::Ryukyu, InstrumentId::Shamisen, 450});
    QCOMPARE(lists[0]->currentText(), QStringLiteral("沖縄音階"));
    QCOMPARE(lists[1]->currentText(), QStringLiteral("三味線"));
    QCOMPARE(lists[2]->currentText(), QStringLiteral("450ミリ秒"));
    QVERIFY(f.chosenOptions.isEmpty());  // set by the program, not chosen by the user

    // A tempo out of range, from a file say, is taken as the nearer end.
    f.window.setLessonOptions({ScaleId::Ryukyu, InstrumentId::Shamisen, 5000});
    QCOMPARE(f.window.lessonOptions().quarterMs, kMaxQuarterMs);
    f.window.setLessonOptions({ScaleId::Ryukyu, InstrumentId::Shamisen, 0});
    QCOMPARE(f.window.lessonOptions().quarterMs, kMinQuarterMs);
}

void TestScales::selectorsApplyTheUsersChoice()
{
    FormFixture f;
    f.window.Load();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    const std::array<QComboBox *, 3> lists = Selectors(f.window);

    // Each step of the arrow keys is a choice of its own.
    Choose(lists[0], 2);  // 都節音階, then 律音階
    QCOMPARE(f.window.lessonOptions(), (LessonOptions{ScaleId::Ritsu, InstrumentId::Piano, 400}));
    Choose(lists[1], 3);  // 箏, 三味線, then 尺八
    Choose(lists[2], 2);  // はやい
    const LessonOptions last{ScaleId::Ritsu, InstrumentId::Shakuhachi, kFastQuarterMs};
    QCOMPARE(f.window.lessonOptions(), last);
    QCOMPARE(f.chosenOptions.size(), 6);
    QCOMPARE(f.chosenOptions.first(),
             (LessonOptions{ScaleId::Miyakobushi, InstrumentId::Piano, 400}));
    QCOMPARE(f.chosenOptions.last(), last);
    QCOMPARE(BytesOf(f.out), (std::vector<Bytes>{Program(107), Program(106), Program(77)}));

    f.out.clearMessages();
    QTest::mouseClick(Command4(f.window, gridIndex(0, 1)), Qt::LeftButton);
    QCOMPARE(BytesOf(f.out), (std::vector<Bytes>{SoundingBytes(71), SilencingBytes(71)}));  // B4
}

void TestScales::plainWindowHasNoSelectors()
{
    SoundRig rig;
    Form1Deps deps{&rig.sound, FormFixture::DefaultPictureDir(), [] {}, [] {}, true, {}, {}};
    Form1 window(std::move(deps));
    QVERIFY(window.findChildren<QComboBox *>().isEmpty());
}

void TestScales::storedChoiceRoundTrips_data()
{
    QTest::addColumn<LessonOptions>("options");
    QTest::newRow("the defaults") << LessonOptions{};
    QTest::newRow("miyakobushi, koto, 300")
        << LessonOptions{ScaleId::Miyakobushi, InstrumentId::Koto, 300};
    QTest::newRow("ritsu, shamisen, 800")
        << LessonOptions{ScaleId::Ritsu, InstrumentId::Shamisen, 800};
    QTest::newRow("ryukyu, shakuhachi, 555")
        << LessonOptions{ScaleId::Ryukyu, InstrumentId::Shakuhachi, 555};
}

void TestScales::storedChoiceRoundTrips()
{
    QFETCH(LessonOptions, options);
    QCOMPARE(lessonOptionsFromIni(lessonOptionsIni(options)), options);
}

void TestScales::damagedStoredChoiceReadsAsDefaults()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("onkai.conf");
    // What a settings file holds, as QSettings writes it.
    const auto stored = [&file] {
        QFile text(file);
        return text.open(QIODevice::ReadOnly) ? text.readAll() : QByteArray();
    };
    QSettings settings(file, QSettings::IniFormat);
    QCOMPARE(lessonOptionsFromIni(stored()), LessonOptions{});  // nothing stored
    settings.setValue("lesson/scale", "pentatonic");
    settings.setValue("lesson/instrument", 3);
    settings.setValue("lesson/quarter_ms", 1200);
    settings.sync();
    QCOMPARE(lessonOptionsFromIni(stored()), LessonOptions{});
    settings.setValue("lesson/quarter_ms", "slow");
    settings.setValue("lesson/scale", "ryukyu");
    settings.sync();
    QCOMPARE(lessonOptionsFromIni(stored()),
             (LessonOptions{ScaleId::Ryukyu, InstrumentId::Piano, 400}));
}

QTEST_MAIN(TestScales)
#include "tst_scales.moc"
