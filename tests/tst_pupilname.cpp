// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// Who made a melody: the 名前 box and the device's entry in the settings, the
// names a melody carries into its file, onto its printed sheet and into the
// names a save and a print offer.
#include "formfixture.h"
#include "layout.h"
#include "lessonpage.h"
#include "lessonsettings.h"
#include "melodyfile.h"
#include "modalanswerer.h"
#include "pupilscreen.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace onkai;
using onkai::test::FormFixture;
using onkai::test::ModalAnswerer;
using onkai::test::Pick;

namespace {

constexpr std::array<int, kSlotCount> kSample = {1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 0};
// The parts stand in the order grade, group, number, name, so this pupil is 5年 2組 3番. The
// single-digit number matters to the last test, where it is padded to 03.
const PupilName kPupil{"5", "2", "3", "やまだ"};
// Differs from kPupil in all four parts, three of them empty, so a mix of the two entries would
// equal neither.
const PupilName kTeacher{"", "", "", "すずき先生"};

// A file that cannot be opened reads as empty, so a check for expected text fails without an error
// path of its own.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates, so the bytes replace whatever the path held. The file closes on return,
// which flushes it for the next reader, such as pdftotext or a new LessonSettingsFile.
bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Fills the 名前 box's fields, in the order 年 組 番 名前.
void Fill(QDialog *box, const PupilName &pupil)
{
    const std::array<std::pair<const char *, std::string>, 4> fields = {{
        {"GradeEdit", pupil.grade},
        {"ClassEdit", pupil.group},
        {"NumberEdit", pupil.number},
        {"NameEdit", pupil.name},
    }};
    for (const auto &[name, text] : fields) {
        auto *edit = box->findChild<QLineEdit *>(QString::fromLatin1(name));
        // By default a failed QVERIFY returns from Fill alone: the test is marked failed, but the
        // caller goes on with the remaining fields unfilled.
        QVERIFY(edit);
        edit->setText(QString::fromStdString(text));
    }
}

QPushButton *OkButton(QDialog *box)
{
    // Null when the box has no button row or the row has no OK, so callers check the result before
    // using it.
    auto *buttons = box->findChild<QDialogButtonBox *>();
    return buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
}

}  // namespace

class TestPupilName : public QObject {
    Q_OBJECT

private slots:
    void melodyCarriesTheDevicesNamesOrItsFiles();
    void nameButtonAsksAndKeepsTheEntry();
    void settingsKeepTheEntryKeyByKey();
    void sheetPrintsTheNames();
    void saveAndPrintOfferTheNames();

private:
    // One folder for all the tests here, removed with the test object. Files outlive the test that
    // wrote them, so each test uses file names of its own.
    QTemporaryDir dir_;
};

void TestPupilName::melodyCarriesTheDevicesNamesOrItsFiles()
{
    const QString pupilsFile = dir_.filePath(QStringLiteral("pupil.onkai"));
    {
        // A new melody takes the device's entry, and its file keeps it.
        FormFixture f(FormFixture::DefaultPictureDir(), 1, {}, false, kPupil);
        f.window.Load();
        Pick(f, kSample);
        QVERIFY(f.window.fileControls()->saveTo(pupilsFile));
        const QByteArray bytes = ReadAll(pupilsFile);
        // Pins the end of the file byte for byte: the names come after quarter_ms, in plain UTF-8
        // rather than escapes, and a newline follows the closing brace.
        QVERIFY2(
            bytes.endsWith(
                R"("quarter_ms": 400, "grade": "5", "class": "2", "number": "3", "name": "やまだ"})"
                "\n"),
            bytes.constData());
    }
    // The teacher opens it on her device: the pupil's names stay, also in
    // the copy she saves.
    FormFixture f(FormFixture::DefaultPictureDir(), 1, {}, false, kTeacher);
    f.window.Load();
    // Before a file is opened the melody carries the teacher's entry, so the change to kPupil
    // below can come only from the file.
    QCOMPARE(f.window.currentMelody().pupil, kTeacher);
    QVERIFY(f.window.fileControls()->open(pupilsFile));
    QCOMPARE(f.window.currentMelody().pupil, kPupil);
    QVERIFY(!f.window.fileControls()->isModified());
    const QString copy = dir_.filePath(QStringLiteral("copy.onkai"));
    QVERIFY(f.window.fileControls()->saveTo(copy));
    // Read straight from the file, with no window and so no device entry involved: the names found
    // are those the copy holds.
    const MelodyReadResult read = readMelodyFile(copy);
    QVERIFY2(read.melody, qPrintable(read.error));
    QCOMPARE(read.melody->pupil, kPupil);

    // A file without names takes the device's, without counting as a change.
    const QString unnamed = dir_.filePath(QStringLiteral("unnamed.onkai"));
    QVERIFY(writeMelodyFile(unnamed, {kSample, {}, {}}, nullptr));
    QVERIFY(f.window.fileControls()->open(unnamed));
    // The window showed kPupil's names until now, so this also proves that the names of the file
    // opened before do not linger.
    QCOMPARE(f.window.currentMelody().pupil, kTeacher);
    QVERIFY(!f.window.fileControls()->isModified());
}

void TestPupilName::nameButtonAsksAndKeepsTheEntry()
{
    {
        // With the fixture's fourth argument true the window has no such button, even though the
        // device has an entry.
        FormFixture plain(FormFixture::DefaultPictureDir(), 1, {}, true, kPupil);
        QVERIFY(!plain.window.findChild<QPushButton *>(QStringLiteral("PupilButton")));
    }
    FormFixture f;
    f.window.Load();
    auto *button = f.window.findChild<QPushButton *>(QStringLiteral("PupilButton"));
    QVERIFY(button);
    QCOMPARE(button->text(), QString::fromUtf8(layout::kClassButtonCaptions[0]));
    QCOMPARE(button->geometry(), QRect(880, 104, 96, 34));

    const QString file = dir_.filePath(QStringLiteral("named.onkai"));
    Pick(f, kSample);
    // Saving clears the star from the title, so the star checked at the end can come only from the
    // entry. The device has no names yet, so this is a file without names, whose melody follows
    // the device.
    QVERIFY(f.window.fileControls()->saveTo(file));
    QVERIFY(!f.window.windowTitle().startsWith(u'*'));

    // Text that no file could carry keeps OK from being pressed; キャンセル
    // changes nothing.
    bool okWhileTooLong = true;
    {
        // The answerer is in place before the click that opens the box. The block ends it, so the
        // box of the second click meets only the answerer that presses OK.
        ModalAnswerer cancelling([&okWhileTooLong](QDialog *box) {
            // Each x is one byte in UTF-8, so this name is exactly one byte over the limit.
            Fill(box, {"", "", "", std::string(kMaxPupilNameBytes + 1, 'x')});
            QVERIFY(OkButton(box));
            okWhileTooLong = OkButton(box)->isEnabled();
            box->reject();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(cancelling.dialogs, 1);
    }
    // The flag began as true, so a box that never opened, or a lambda that returned early, fails
    // here as well.
    QVERIFY(!okWhileTooLong);
    QVERIFY(f.enteredPupils.isEmpty());
    QCOMPARE(f.window.currentMelody().pupil, PupilName{});

    ModalAnswerer entering([](QDialog *box) {
        // The spaces around the 5 are typed on purpose: the entry must arrive equal to kPupil,
        // whose grade is a bare 5, so the box has to trim it.
        Fill(box, {" 5 ", "2", "3", "やまだ"});
        QVERIFY(OkButton(box) && OkButton(box)->isEnabled());
        OkButton(box)->click();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE(entering.dialogs, 1);
    // Exactly one entry is reported: the cancelled box added none, and pressing OK added one.
    QCOMPARE(f.enteredPupils, QList<PupilName>{kPupil});
    QCOMPARE(f.window.pupilNames().device(), kPupil);
    // The melody of a file without names follows the entry, which is now
    // a change to save.
    QCOMPARE(f.window.currentMelody().pupil, kPupil);
    QVERIFY(f.window.windowTitle().startsWith(u'*'));
}

void TestPupilName::settingsKeepTheEntryKeyByKey()
{
    const QString path = dir_.filePath(QStringLiteral("settings/onkai.conf"));
    // Full-width and kana text, then a name with the characters an INI file gives a meaning:
    // quote, backslash, semicolon, comma, equals sign and space.
    const PupilName tricky{"６", "い", "12", R"(や"ま\だ ;,= x)"};
    {
        LessonSettingsFile settings(path);
        settings.read();
        settings.writePupil(tricky);
        // Written out before the next object opens the same path, which sees only what has reached
        // the file.
        settings.flush();
    }
    {
        // Another window's change of the options keeps the entry.
        LessonSettingsFile other(path);
        const LessonOptions options = other.read();
        QCOMPARE(other.pupil(), tricky);
        // Changes the scale alone and hands the other options back as read. The names are not
        // passed, so they survive only if write leaves their keys as they are.
        other.write({ScaleId::Ryukyu, options.instrument, options.quarterMs});
        other.flush();
    }
    LessonSettingsFile again(path);
    QCOMPARE(again.read().scale, ScaleId::Ryukyu);
    QCOMPARE(again.pupil(), tricky);
    // Reads the same file through plain QSettings, which pins the key names and shows that the
    // escaping is Qt's own INI form.
    const QSettings qt(path, QSettings::IniFormat);
    QCOMPARE(qt.value(QStringLiteral("pupil/name")).toString(),
             QString::fromStdString(tricky.name));
    QCOMPARE(qt.value(QStringLiteral("pupil/grade")).toString(), QStringLiteral("６"));
    QCOMPARE(qt.value(QStringLiteral("lesson/scale")).toString(), QStringLiteral("ryukyu"));

    // An emptied part leaves the file; a part no file could carry reads as empty.
    again.writePupil({"６", "い", "", R"(や"ま\だ ;,= x)"});
    again.flush();
    // An empty value would still leave "number=" in the file, so this shows that the key itself is
    // gone.
    QVERIFY(!ReadAll(path).contains("number="));
    QVERIFY(WriteBytes(path,
                       "[pupil]\nname=" + QByteArray(kMaxPupilNameBytes + 1, 'x') + "\ngrade=5\n"));
    LessonSettingsFile damaged(path);
    damaged.read();
    // Only the part that is a byte too long is dropped. The grade beside it is kept, and the two
    // missing keys read as empty.
    QCOMPARE(damaged.pupil(), (PupilName{"5", "", "", ""}));
}

void TestPupilName::sheetPrintsTheNames()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext is not installed (tools/install-deps.sh installs poppler-utils)");
    // The class line as pdftotext lays it out, for a sheet of `pupil`.
    const auto classLine = [&](const PupilName &pupil) {
        const QString pdf = dir_.filePath(QStringLiteral("sheet.pdf"));
        const QByteArray bytes =
            lessonPdf({{{kSample, {}, pupil}, QStringLiteral("a.onkai")}}, 300);
        // Each failure returns a text in brackets, which cannot equal a class line, so the
        // comparison below fails and prints the reason.
        if (!WriteBytes(pdf, bytes))
            return QStringLiteral("(no PDF)");
        QProcess run;
        // With -layout, words printed side by side stay on one line of text, which the search for
        // 名前 relies on; the last argument sends the text to standard output.
        run.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        if (!run.waitForFinished(30'000))
            return QStringLiteral("(pdftotext did not end)");
        const QStringList lines = QString::fromUtf8(run.readAllStandardOutput()).split(u'\n');
        for (const QString &line : lines) {
            // simplified() turns the runs of spaces that stand for gaps on the sheet into single
            // ones, so the expected lines do not depend on exact positions.
            if (line.contains(QStringLiteral("名前")))
                return line.simplified();
        }
        return QStringLiteral("(no class line)");
    };
    QCOMPARE(classLine({}), QStringLiteral("年 組 番 名前"));
    QCOMPARE(classLine(kPupil), QStringLiteral("5 年 2 組 3 番 名前 やまだ"));
    QCOMPARE(classLine({"", "い", "", "たなか はな"}),
             QStringLiteral("年 い 組 番 名前 たなか はな"));
}

void TestPupilName::saveAndPrintOfferTheNames()
{
    // What the save dialog and the print dialog offer, with the dialogs
    // answered by キャンセル.
    const auto offered = [](FormFixture &f) {
        QString saveName;
        QString docName;
        QPrinter printer;
        // One answerer serves both dialogs and tells them apart by type. It reads the print name
        // from the printer while the print dialog is still open.
        ModalAnswerer answerer([&](QDialog *dialog) {
            if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
                // This is the object name inside Qt's own file dialog; if no such field is found,
                // the bracketed note makes the comparison fail.
                auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                saveName = name ? name->text() : QStringLiteral("(no name field)");
            } else if (qobject_cast<QPrintDialog *>(dialog)) {
                docName = printer.docName();
            }
            dialog->reject();
        });
        f.window.fileControls()->saveAs();
        f.window.fileControls()->printWith(printer);
        return QStringList{saveName, docName};
    };
    const QString title = QString::fromUtf8(layout::kLabel1.text);

    FormFixture none;
    none.window.Load();
    // With neither names nor a file, the save field is empty and the print falls back on the
    // title.
    QCOMPARE(offered(none), (QStringList{QString(), title}));

    FormFixture f(FormFixture::DefaultPictureDir(), 1, {}, false, kPupil);
    f.window.Load();
    // Only the number is padded, to two digits: 5, 2, 3 and やまだ give 5年2組03番_やまだ.
    QCOMPARE(offered(f), (QStringList{QStringLiteral("5年2組03番_やまだ.onkai"),
                                      QStringLiteral("5年2組03番_やまだ.onkai")}));

    // Without a 名前, the melody file's name stands in its place.
    const QString lesson = dir_.filePath(QStringLiteral("lesson.onkai"));
    // The device's entry still has the name やまだ, yet it must not appear: a file with some parts
    // filled is taken as it is, and its empty name is not filled from the device.
    QVERIFY(writeMelodyFile(lesson, {kSample, {}, {"5", "2", "3", ""}}, nullptr));
    QVERIFY(f.window.fileControls()->open(lesson));
    QCOMPARE(offered(f), (QStringList{QStringLiteral("5年2組03番_lesson.onkai"),
                                      QStringLiteral("5年2組03番_lesson.onkai")}));
}

QTEST_MAIN(TestPupilName)
#include "tst_pupilname.moc"
