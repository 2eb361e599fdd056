// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The core's QR codes read by a real decoder (zbarimg, from zbar-tools):
// payloads of every length up to 200 bytes, so every version the encoder
// has, and every data mask.
#include "qrcode.h"

#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace onkai;

namespace {

constexpr int kModulePx = 4;
constexpr int kToolTimeoutMs = 30'000;

// Draws each module as a square of kModulePx pixels inside a light border of kQrQuietModules
// modules on all four sides, so module (0, 0) starts kQrQuietModules * kModulePx pixels in from
// the left and the top.
QImage Picture(const QrCode &code)
{
    const int side = (code.size + 2 * kQrQuietModules) * kModulePx;
    QImage image(side, side, QImage::Format_Grayscale8);
    // A new QImage holds undefined pixels. Filling it with white first gives the border and the
    // light modules, so the loops draw only the dark ones.
    image.fill(255);
    for (int y = 0; y < code.size; ++y) {
        for (int x = 0; x < code.size; ++x) {
            if (!code.dark(x, y))
                continue;
            for (int dy = 0; dy < kModulePx; ++dy) {
                // Grayscale8 has one byte per pixel, so the byte index within a row is the pixel's
                // x. Rows may be padded, so each is fetched through scanLine.
                uchar *line = image.scanLine((y + kQrQuietModules) * kModulePx + dy);
                for (int dx = 0; dx < kModulePx; ++dx)
                    line[(x + kQrQuietModules) * kModulePx + dx] = 0;
            }
        }
    }
    return image;
}

// What zbarimg reads from the picture, or a note of why nothing.
QByteArray Decoded(const QString &png)
{
    QProcess process;
    // --raw leaves out the symbol type before the data and -q the summary, so the output is the
    // payload and a line end.
    process.start(QStandardPaths::findExecutable(QStringLiteral("zbarimg")),
                  {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    if (!process.waitForFinished(kToolTimeoutMs) || process.exitCode() != 0)
        return "(not decoded: " + process.readAllStandardError() + ")";
    QByteArray out = process.readAllStandardOutput();
    // Takes off just the one newline zbarimg adds. Trimming would also eat spaces, which a payload
    // may end with.
    if (out.endsWith('\n'))
        out.chop(1);
    return out;
}

// Printable ASCII, as a link is, from a fixed seed.
QByteArray Payload(int length, quint32 seed)
{
    // The same length and seed give the same bytes in every run, so a failure can be repeated.
    QRandomGenerator random(seed);
    QByteArray bytes;
    // bounded(95) gives 0 to 94, so the bytes run from 32, the space, to 126, the tilde. No
    // newline can occur, which Decoded would take for zbarimg's own.
    for (int i = 0; i < length; ++i)
        bytes += char(' ' + random.bounded(95));
    return bytes;
}

}  // namespace

class TestQrCode : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and data row, so without zbarimg they are all
    // skipped, also those that only encode.
    void init()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
            QSKIP("zbarimg is not installed (tools/install-deps.sh installs zbar-tools)");
    }

    void everyLengthDecodes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QSet<int> versions;
        QSet<int> masks;
        for (int length = 1; length <= 200; ++length) {
            const QByteArray payload = Payload(length, quint32(length));
            const std::optional<QrCode> code = encodeQr(payload.toStdString());
            QVERIFY2(code, qPrintable(QStringLiteral("length %1 not encoded").arg(length)));
            // Version 1 is 21 modules wide and each further version adds 4, so version 10 has 57.
            QCOMPARE(code->size, 17 + 4 * code->version);
            versions << code->version;
            masks << code->mask;
            const QString png = dir.filePath(QStringLiteral("%1.png").arg(length));
            QVERIFY(Picture(*code).save(png));
            QCOMPARE(Decoded(png), payload);
        }
        QCOMPARE(versions.size(), kMaxQrVersion);
        // Reported, not checked: which masks the encoder picks depends on the payloads.
        // everyMaskDecodes forces each of them instead.
        qInfo("masks chosen: %lld of 8", qlonglong(masks.size()));
    }

    // The smallest version that holds the bytes, at the standard's byte-mode
    // capacities of level M.
    void versionByLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("version");
        const int capacity[] = {14, 26, 42, 62, 84, 106, 122, 152, 180, 213};
        // Two rows for each boundary: 14 bytes still fit version 1, 15 need version 2. The last
        // version has no row above its capacity, as that case belongs to tooLongRefused.
        for (int v = 1; v <= kMaxQrVersion; ++v) {
            const int most = capacity[v - 1];
            QTest::addRow("%d bytes", most) << most << v;
            if (v < kMaxQrVersion)
                QTest::addRow("%d bytes", most + 1) << most + 1 << v + 1;
        }
    }
    void versionByLength()
    {
        QFETCH(int, length);
        QFETCH(int, version);
        const std::optional<QrCode> code = encodeQr(Payload(length, 7).toStdString());
        QVERIFY(code);
        QCOMPARE(code->version, version);
    }

    // One byte over the limit must give an empty optional, not a cut-off code.
    void tooLongRefused() { QVERIFY(!encodeQr(Payload(int(kMaxQrBytes) + 1, 3).toStdString())); }

    void everyMaskDecodes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A link of the lesson's, one with a name, and a version 7 (with its
        // version blocks) and 10 payload.
        const QByteArray payloads[] = {"https://example.org/onkai/#AEjRDRSqiFHeJ", Payload(60, 1),
                                       Payload(130, 2), Payload(213, 3)};
        for (const QByteArray &payload : payloads) {
            for (int mask = 0; mask < 8; ++mask) {
                // The second argument fixes the mask instead of leaving the choice to the encoder;
                // the check on code->mask shows that it was obeyed.
                const std::optional<QrCode> code = encodeQr(payload.toStdString(), mask);
                QVERIFY(code);
                QCOMPARE(code->mask, mask);
                // Named by mask alone, so each payload overwrites the pictures of the one before,
                // and every picture is decoded before that happens.
                const QString png = dir.filePath(QStringLiteral("m%1.png").arg(mask));
                QVERIFY(Picture(*code).save(png));
                QCOMPARE(Decoded(png), payload);
            }
        }
    }

    void utf8Decodes()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Each kanji and kana takes three bytes in UTF-8, so these 17 characters make 32 bytes,
        // and they must come back unchanged.
        const QByteArray payload = QStringLiteral("5年2組3番 やまだ はなこ").toUtf8();
        const std::optional<QrCode> code = encodeQr(payload.toStdString());
        QVERIFY(code);
        const QString png = dir.filePath(QStringLiteral("utf8.png"));
        QVERIFY(Picture(*code).save(png));
        QCOMPARE(Decoded(png), payload);
    }
};

// QImage needs no GUI application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestQrCode)
#include "tst_qrcode.moc"
