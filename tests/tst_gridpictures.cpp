// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The grid's picture loader on its own, with no widget: what it returns for a
// good and a spoiled file, what it says and how often, and how the strict,
// bounded reader refuses files that are not plain pictures.
#include "builtinpictures.h"
#include "gridpictures.h"
#include "jpegfile.h"
#include "spoiledpictures.h"

#include <QElapsedTimer>
#include <QTest>

using namespace onkai;
using namespace onkai::test;

namespace {

QImage Rgb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

QString SourceDir()
{
    return QCoreApplication::applicationDirPath();
}

}  // namespace

class TestGridPictures : public QObject {
    Q_OBJECT

private slots:
    void goodFileIsReadEveryTime();
    void spoiledFileFallsBackAndIsReportedOnce_data();
    void spoiledFileFallsBackAndIsReportedOnce();
};

void TestGridPictures::goodFileIsReadEveryTime()
{
    PictureFolder pictures(SourceDir());
    QVERIFY(pictures.ok());
    QStringList said;
    GridPictures loader([&](int row, bool chosen) { return pictures.filePath(row, chosen); },
                        [&](const QString &line) { said << line; });
    for (int row = 0; row < kRowCount; ++row) {
        for (bool chosen : {false, true}) {
            const QImage want(pictures.filePath(row, chosen), "JPG");
            QVERIFY(!want.isNull());
            QCOMPARE(Rgb(loader.Load(row, chosen, 1)), Rgb(want));
        }
    }
    // Never cached: a file changed between loads is read anew.
    QVERIFY(QFile::remove(pictures.filePath(0, false)));
    QVERIFY(QFile::copy(pictures.filePath(1, false), pictures.filePath(0, false)));
    QCOMPARE(Rgb(loader.Load(0, false, 1)), Rgb(QImage(pictures.filePath(1, false), "JPG")));
    QCOMPARE(said, QStringList());
}

void TestGridPictures::spoiledFileFallsBackAndIsReportedOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("reason");  // part of what the report gives as the cause
    // The kinds the reader must refuse by what the path is, before reading.
    QTest::newRow("FIFO without a writer") << "fifo" << false << "not a regular file";
    QTest::newRow("FIFO with a slow writer") << "slow-fifo" << true << "not a regular file";
    QTest::newRow("link to /dev/zero") << "dev-zero" << false << "not a regular file";
    QTest::newRow("link to /dev/urandom") << "dev-urandom" << true << "not a regular file";
    QTest::newRow("directory") << "directory" << false << "not a regular file";
    QTest::newRow("200 MB tail") << "huge-tail" << true << "larger than";
    // Damage that only the decoder finds.
    QTest::newRow("damaged scan with its end marker") << "damaged-with-end" << false << "";
    QTest::newRow("cut off in the scan") << "truncated-scan" << true << "";
    QTest::newRow("huge frame header") << "huge-header" << false << "too large";
}

void TestGridPictures::spoiledFileFallsBackAndIsReportedOnce()
{
    QFETCH(QString, kind);
    QFETCH(bool, chosen);
    QFETCH(QString, reason);
    constexpr int kRow = 2;
    PictureFolder pictures(SourceDir());
    QVERIFY(pictures.ok());
    QCOMPARE(pictures.SpoilFile(kRow, chosen, *SpoilNamed(kind)), QString());

    QStringList said;
    GridPictures loader([&](int row, bool c) { return pictures.filePath(row, c); },
                        [&](const QString &line) { said << line; });
    for (qreal dpr : {1.0, 2.0}) {
        const QImage builtin = rowPicture(kRow, dpr);
        const QImage want = chosen ? chosenLook(builtin) : builtin;
        const QImage got = loader.Load(kRow, chosen, dpr);
        QCOMPARE(Rgb(got), Rgb(want));
        QCOMPARE(got.devicePixelRatio(), dpr);
    }
    // The file beside it still reads as itself.
    QCOMPARE(Rgb(loader.Load(kRow, !chosen, 1)),
             Rgb(QImage(pictures.filePath(kRow, !chosen), "JPG")));

    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().startsWith("onkai: cannot read picture " +
                                     QDir::toNativeSeparators(pictures.filePath(kRow, chosen))),
             qPrintable(said.first()));
    QVERIFY2(said.first().contains(reason), qPrintable(said.first()));

    QString error;
    QVERIFY(readJpegFile(pictures.filePath(kRow, chosen), &error).isNull());
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestGridPictures)
#include "tst_gridpictures.moc"
