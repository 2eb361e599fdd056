// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "jpegfile.h"

#include <QFile>

#include <turbojpeg.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace onkai {

namespace {

constexpr char kStartOfImage[] = "\xFF\xD8\xFF";  // SOI marker and the next marker's lead

// The byte order of Format_RGB32 (0xffRRGGBB in a 32-bit word), with the
// fourth byte set to 0xFF by the decoder.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr int kPixelFormat = TJPF_BGRA;
#else
constexpr int kPixelFormat = TJPF_ARGB;
#endif
// Strict: stop at the first warning (libjpeg fills a damaged or cut-off scan
// with grey and only warns), and refuse endless progressive scans.
constexpr int kDecodeFlags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS | TJFLAG_ACCURATEDCT;

struct HandleCloser {
    void operator()(void *handle) const { tjDestroy(handle); }
};
using Decoder = std::unique_ptr<void, HandleCloser>;

// One decoder per thread, made on first use. A decoder that has failed on
// damaged data is not trusted again (it can go on to read the next good
// file's header as 0 x 0): it is replaced.
Decoder &threadDecoder()
{
    thread_local Decoder decoder;
    if (!decoder)
        decoder.reset(tjInitDecompress());
    return decoder;
}

QString decoderError(Decoder &decoder)
{
    const QString text = QString::fromLocal8Bit(tjGetErrorStr2(decoder.get()));
    decoder.reset();
    return text;
}

struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Reads the whole of a regular file no larger than kMaxPictureFileBytes.
bool readBounded(const QString &path, QByteArray *data, QString *error)
{
    // Non-blocking, so a FIFO without a writer opens at once and is then
    // refused; no controlling terminal from a tty path.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = systemError(errno);
        return false;
    }
    FdCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        *error = systemError(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = QStringLiteral("not a regular file");
        return false;
    }
    if (info.st_size > kMaxPictureFileBytes) {
        *error = QStringLiteral("larger than %1 bytes").arg(kMaxPictureFileBytes);
        return false;
    }
    // The file may grow while it is read: read one byte past the limit at most.
    data->resize(qsizetype(info.st_size) + 1);
    qsizetype have = 0;
    for (;;) {
        if (have == data->size()) {
            if (have > kMaxPictureFileBytes) {
                *error = QStringLiteral("larger than %1 bytes").arg(kMaxPictureFileBytes);
                return false;
            }
            data->resize(std::min<qsizetype>(have * 2, kMaxPictureFileBytes + 1));
        }
        const ssize_t got = ::read(fd, data->data() + have, size_t(data->size() - have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = systemError(errno);
            return false;
        }
        if (got == 0)
            break;
        have += got;
        // A regular file reads short only at its end: no further call needed.
        if (have < data->size())
            break;
    }
    data->truncate(have);
    return true;
}

}  // namespace

QImage decodeJpeg(const QByteArray &data, QString *error)
{
    if (!data.startsWith(QByteArrayView(kStartOfImage, 3))) {
        *error = QStringLiteral("not a JPEG file");
        return {};
    }
    Decoder &decoder = threadDecoder();
    if (!decoder) {
        *error = QStringLiteral("no JPEG decoder: %1")
                     .arg(QString::fromLocal8Bit(tjGetErrorStr2(nullptr)));
        return {};
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const auto size = static_cast<unsigned long>(data.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(decoder.get(), bytes, size, &width, &height, &subsampling,
                            &colourspace) != 0) {
        *error = decoderError(decoder);
        return {};
    }
    if (width <= 0 || height <= 0) {
        *error = QStringLiteral("claims a picture of no pixels");
        return {};
    }
    if (qint64(width) * height > kMaxPicturePixels) {
        *error =
            QStringLiteral("claims a picture of %1 x %2 pixels, too large").arg(width).arg(height);
        return {};
    }
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) {
        *error = QStringLiteral("no memory for %1 x %2 pixels").arg(width).arg(height);
        return {};
    }
    if (tjDecompress2(decoder.get(), bytes, size, image.bits(), width, int(image.bytesPerLine()),
                      height, kPixelFormat, kDecodeFlags) != 0) {
        *error = decoderError(decoder);
        return {};
    }
    return image;
}

QImage readJpegFile(const QString &path, QString *error)
{
    QByteArray data;
    if (!readBounded(path, &data, error))
        return {};
    return decodeJpeg(data, error);
}

}  // namespace onkai
