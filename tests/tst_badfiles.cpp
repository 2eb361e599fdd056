// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// Spoiled run-time picture files: each of the twelve, spoiled in each way,
// under the real window and real clicks. The window must go on with the
// built-in picture, keep the melody exactly as over good files, and say once
// which file it could not read.
#include "builtinpictures.h"
#include "facebutton.h"
#include "formcontrols.h"
#include "formfixture.h"
#include "qtgeometry.h"
#include "soundrig.h"
#include "spoiledpictures.h"
#include "staffcanvas.h"
#include "stderrcapture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <set>

using namespace onkai;
using namespace onkai::test;

namespace {

// A click that takes this long has hung on a picture. A reset, 84 loads, takes
// a few milliseconds here; the slowest click seen is printed at the end.
constexpr qint64 kHangMs = 2000;

QImage Rgb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

qint64 slowestClickMs = 0;
QString slowestClick;

}  // namespace

class TestBadFiles : public QObject {
    Q_OBJECT

private slots:
    void spoiledFileFallsBackAndMelodyStays_data();
    void spoiledFileFallsBackAndMelodyStays();
    void cleanupTestCase();
};

void TestBadFiles::spoiledFileFallsBackAndMelodyStays_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("chosen");
    for (Spoil spoil : kSpoils) {
        for (bool chosen : {false, true}) {
            for (int row = 0; row < kRowCount; ++row) {
                QTest::addRow("%s %s", SpoilName(spoil),
                              qPrintable(toQString(runtimePictureName(row, chosen))))
                    << QString::fromLatin1(SpoilName(spoil)) << row << chosen;
            }
        }
    }
}

void TestBadFiles::spoiledFileFallsBackAndMelodyStays()
{
    QFETCH(QString, kind);
    QFETCH(int, row);
    QFETCH(bool, chosen);
    const Spoil spoil = *SpoilNamed(kind);
    if (spoil == Spoil::NoPermission && !PermissionsStopReads())
        QSKIP("running as root: permission bits do not stop reads, so a mode-000 file is read");

    PictureFolder pictures(FormFixture::DefaultPictureDir());
    QVERIFY(pictures.ok());
    QCOMPARE(pictures.SpoilFile(row, chosen, spoil, quint32(row + 1)), QString());
    const QString badFile = QDir::toNativeSeparators(pictures.filePath(row, chosen));

    // The same clicks over good files say what the melody must be.
    FormFixture good;
    good.window.Load();
    good.window.show();

    // Qt's own warnings go where the program's would, to standard error,
    // rather than into the test log.
    StderrCapture capture;
    const QtMessageHandler testLog = qInstallMessageHandler(nullptr);
    auto restoreLog = qScopeGuard([testLog] { qInstallMessageHandler(testLog); });
    FormFixture bad(pictures.path());
    bad.window.Load();
    bad.window.show();

    const qreal dpr = bad.window.devicePixelRatioF();
    auto fileImage = [](int r, bool c) {
        return Rgb(QImage(
            FormFixture::DefaultPictureDir() + "/" + toQString(runtimePictureName(r, c)), "JPG"));
    };
    const QImage fallback = Rgb(chosen ? chosenLook(rowPicture(row, dpr)) : rowPicture(row, dpr));

    std::set<int> setSoFar;
    QStringList wrongPictures;
    for (const LoadingClick &click : LoadingClicks(row)) {
        FaceButton *goodButton =
            click.button < 0 ? Command1(good.window) : Command4(good.window, click.button);
        FaceButton *badButton =
            click.button < 0 ? Command1(bad.window) : Command4(bad.window, click.button);
        QTest::mouseClick(goodButton, Qt::LeftButton);
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(badButton, Qt::LeftButton);
        const qint64 ms = timer.elapsed();
        if (ms >= slowestClickMs) {
            slowestClickMs = ms;
            slowestClick = QStringLiteral("%1, %2").arg(QLatin1String(QTest::currentDataTag()),
                                                        QLatin1String(click.what));
        }
        QVERIFY2(ms < kHangMs, click.what);
        setSoFar.insert(click.sets.begin(), click.sets.end());

        // The melody, the sound and the staff as if every load had worked.
        const MelodyModel &want = good.window.model();
        const MelodyModel &got = bad.window.model();
        QVERIFY2(got.SlotChoice == want.SlotChoice, click.what);
        QVERIFY2(got.ButtonOn == want.ButtonOn, click.what);
        QVERIFY2(BytesOf(bad.out) == BytesOf(good.out), click.what);
        QVERIFY2(bad.window.staff().image() == good.window.staff().image(), click.what);
        QCOMPARE(bad.ended, 0);

        // Each button shows its file's picture, the spoiled file's fallback,
        // or, never set, its built-in picture.
        for (int i = 0; i < kGridButtonCount; ++i) {
            const int r = rowOfIndex(i);
            const bool c = got.ButtonOn[size_t(i)] != 0;
            const QImage expected = !setSoFar.count(i)          ? Rgb(rowPicture(r, dpr))
                                    : (r == row && c == chosen) ? fallback
                                                                : fileImage(r, c);
            if (Rgb(Command4(bad.window, i)->picture().toImage()) != expected)
                wrongPictures << QStringLiteral("after %1: button %2").arg(click.what).arg(i);
        }
    }
    restoreLog.dismiss();
    qInstallMessageHandler(testLog);
    const QString said = QString::fromLocal8Bit(capture.text());
    capture.restore();

    QVERIFY2(wrongPictures.isEmpty(), qPrintable(wrongPictures.mid(0, 4).join(", ")));

    // Said once, by the program, naming the file; no other line names it.
    const QStringList lines = said.split('\n', Qt::SkipEmptyParts);
    const QStringList reports = lines.filter(QRegularExpression("^onkai:"));
    QVERIFY2(reports.size() == 1 && reports.first().contains(badFile), qPrintable(said));
    // Nothing else on standard error names the file: no warnings from Qt's
    // own readers at every load.
    QVERIFY2(lines.filter(badFile).size() == reports.filter(badFile).size(), qPrintable(said));
}

void TestBadFiles::cleanupTestCase()
{
    qInfo("slowest click over a spoiled folder: %lld ms (%s)", slowestClickMs,
          qPrintable(slowestClick));
}

QTEST_MAIN(TestBadFiles)
#include "tst_badfiles.moc"
