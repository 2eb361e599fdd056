#include "jpegfile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace onkai {

namespace {

constexpr char kStartOfImage[] = "\xFF\xD8\xFF";  // SOI marker and the next marker's lead
constexpr char kEndOfImage[] = "\xFF\xD9";        // EOI marker
// Encoders may pad after the end-of-image marker; look for it this far back.
constexpr qsizetype kEndSearch = 64;
constexpr qint64 kBytesPerPixel = 4;  // decoded as 32-bit RGB

bool IsWholeJpeg(const QByteArray &data)
{
    if (!data.startsWith(QByteArrayView(kStartOfImage, 3)))
        return false;
    const qsizetype tailStart = std::max<qsizetype>(2, data.size() - kEndSearch);
    return data.indexOf(QByteArrayView(kEndOfImage, 2), tailStart) >= 0;
}

}  // namespace

QImage ReadJpegFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return {};
    }
    // libjpeg decodes a cut-off file up to the cut and fills the rest with
    // grey, reporting only a warning, so a missing end is refused up front.
    if (!IsWholeJpeg(data)) {
        *error = QStringLiteral("not a complete JPEG file");
        return {};
    }

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    if (!size.isValid()) {
        *error = QStringLiteral("not a readable JPEG picture");
        return {};
    }
    // Refuse what the reader would refuse, before it decodes anything.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (limit > 0 && qint64(size.width()) * size.height() * kBytesPerPixel > limit) {
        *error = QStringLiteral("claims a picture of %1 x %2 pixels, too large")
                     .arg(size.width())
                     .arg(size.height());
        return {};
    }
    QImage image = reader.read();
    if (image.isNull())
        *error = reader.errorString();
    return image;
}

}  // namespace onkai
