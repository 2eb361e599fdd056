// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "builtinpictures.h"
#include "melodymodel.h"
#include "qtgeometry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>

#include <array>
#include <optional>

#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace onkai::test {

// The ways a run-time picture file can be spoiled.
enum class Spoil {
    Missing,
    Empty,
    TruncatedInHeader,  // cut before the scan data begins
    TruncatedInScan,    // cut halfway through the scan data
    RandomBytes,
    PngNamedJpg,
    HugeHeader,  // a real JPEG whose frame header claims 30000 x 30000
    Directory,
    NoPermission,  // mode 000; does not stop reads for the superuser
    SymlinkLoop,
    DevZero,         // a symbolic link to /dev/zero: endless zeros
    DevUrandom,      // a symbolic link to /dev/urandom: endless noise
    Fifo,            // a named pipe that no one writes to
    SlowFifo,        // a named pipe that a writer feeds one byte every 100 ms
    HugeTail,        // a good picture with 200 MB appended
    DamagedWithEnd,  // cut halfway through the scan data, end-of-image marker kept
};

constexpr std::array<Spoil, 16> kSpoils = {
    Spoil::Missing,      Spoil::Empty,       Spoil::TruncatedInHeader, Spoil::TruncatedInScan,
    Spoil::RandomBytes,  Spoil::PngNamedJpg, Spoil::HugeHeader,        Spoil::Directory,
    Spoil::NoPermission, Spoil::SymlinkLoop, Spoil::DevZero,           Spoil::DevUrandom,
    Spoil::Fifo,         Spoil::SlowFifo,    Spoil::HugeTail,          Spoil::DamagedWithEnd,
};

inline const char *SpoilName(Spoil spoil)
{
    switch (spoil) {
        case Spoil::Missing:
            return "missing";
        case Spoil::Empty:
            return "empty";
        case Spoil::TruncatedInHeader:
            return "truncated-header";
        case Spoil::TruncatedInScan:
            return "truncated-scan";
        case Spoil::RandomBytes:
            return "random-bytes";
        case Spoil::PngNamedJpg:
            return "png-named-jpg";
        case Spoil::HugeHeader:
            return "huge-header";
        case Spoil::Directory:
            return "directory";
        case Spoil::NoPermission:
            return "no-permission";
        case Spoil::SymlinkLoop:
            return "symlink-loop";
        case Spoil::DevZero:
            return "dev-zero";
        case Spoil::DevUrandom:
            return "dev-urandom";
        case Spoil::Fifo:
            return "fifo";
        case Spoil::SlowFifo:
            return "slow-fifo";
        case Spoil::HugeTail:
            return "huge-tail";
        case Spoil::DamagedWithEnd:
            return "damaged-with-end";
    }
    return "?";
}

inline std::optional<Spoil> SpoilNamed(const QString &name)
{
    for (Spoil spoil : kSpoils) {
        if (name == QLatin1String(SpoilName(spoil)))
            return spoil;
    }
    return std::nullopt;
}

// Permission bits do not stop the superuser's reads.
inline bool PermissionsStopReads()
{
    return geteuid() != 0;
}

// A copy of the twelve run-time pictures in a temporary folder, which a test
// may spoil. Removed, spoiled files and all, when it goes away.
class PictureFolder {
public:
    explicit PictureFolder(const QString &source)
    {
        for (int row = 0; row < kRowCount; ++row) {
            for (bool chosen : {false, true}) {
                const QString name = toQString(runtimePictureName(row, chosen));
                ok_ = QFile::copy(source + QLatin1Char('/') + name, dir_.filePath(name)) && ok_;
            }
        }
        ok_ = ok_ && dir_.isValid();
    }

    ~PictureFolder()
    {
        for (pid_t writer : writers_) {
            ::kill(writer, SIGKILL);
            ::waitpid(writer, nullptr, 0);
        }
    }
    PictureFolder(const PictureFolder &) = delete;
    PictureFolder &operator=(const PictureFolder &) = delete;

    bool ok() const { return ok_; }
    QString path() const { return dir_.path(); }
    QString filePath(int row, bool chosen) const
    {
        return dir_.filePath(toQString(runtimePictureName(row, chosen)));
    }

    // Spoils one picture file; `seed` varies the random bytes. Returns an
    // empty string, or what went wrong.
    QString SpoilFile(int row, bool chosen, Spoil how, quint32 seed = 1)
    {
        const QString path = filePath(row, chosen);
        QByteArray good;
        {
            QFile in(path);
            if (!in.open(QIODevice::ReadOnly))
                return QStringLiteral("cannot read %1").arg(path);
            good = in.readAll();
        }
        switch (how) {
            case Spoil::Missing:
                return QFile::remove(path) ? QString() : QStringLiteral("cannot remove");
            case Spoil::Empty:
                return write(path, {});
            case Spoil::TruncatedInHeader: {
                const qsizetype scan = ScanStart(good);
                return scan > 0 ? write(path, good.left(scan / 2))
                                : QStringLiteral("no scan found");
            }
            case Spoil::TruncatedInScan: {
                const qsizetype scan = ScanStart(good);
                return scan > 0 ? write(path, good.left(scan + (good.size() - scan) / 2))
                                : QStringLiteral("no scan found");
            }
            case Spoil::RandomBytes: {
                QByteArray noise(kNoiseBytes, Qt::Uninitialized);
                QRandomGenerator rng(seed);
                for (char &c : noise)
                    c = char(rng.bounded(256));
                return write(path, noise);
            }
            case Spoil::PngNamedJpg: {
                QBuffer png;
                png.open(QIODevice::WriteOnly);
                if (!rowPicture(row).save(&png, "PNG"))
                    return QStringLiteral("cannot encode PNG");
                return write(path, png.data());
            }
            case Spoil::HugeHeader: {
                const qsizetype frame = FrameHeader(good);
                if (frame < 0)
                    return QStringLiteral("no frame header found");
                // Frame header: marker (2), length (2), precision (1), height (2), width (2).
                for (qsizetype at : {frame + 5, frame + 7}) {
                    good[at] = char(kHugeSide >> 8);
                    good[at + 1] = char(kHugeSide & 0xFF);
                }
                return write(path, good);
            }
            case Spoil::Directory:
                return QFile::remove(path) && QDir().mkdir(path) ? QString()
                                                                 : QStringLiteral("cannot mkdir");
            case Spoil::NoPermission:
                return QFile::setPermissions(path, {}) ? QString() : QStringLiteral("cannot chmod");
            case Spoil::SymlinkLoop: {
                const QString other = path + QStringLiteral(".loop");
                const bool made =
                    QFile::remove(path) && QFile::link(other, path) && QFile::link(path, other);
                return made ? QString() : QStringLiteral("cannot link");
            }
            case Spoil::DevZero:
            case Spoil::DevUrandom: {
                const QString device = how == Spoil::DevZero ? QStringLiteral("/dev/zero")
                                                             : QStringLiteral("/dev/urandom");
                return QFile::remove(path) && QFile::link(device, path)
                           ? QString()
                           : QStringLiteral("cannot link");
            }
            case Spoil::Fifo:
                return QFile::remove(path) && ::mkfifo(QFile::encodeName(path), 0644) == 0
                           ? QString()
                           : QStringLiteral("cannot make a FIFO");
            case Spoil::SlowFifo:
                if (!QFile::remove(path) || ::mkfifo(QFile::encodeName(path), 0644) != 0)
                    return QStringLiteral("cannot make a FIFO");
                return StartSlowWriter(path);
            case Spoil::HugeTail: {
                QFile out(path);
                // Sparse: costs no disk, reads as 200 MB of zeros.
                return out.open(QIODevice::ReadWrite) && out.resize(good.size() + kHugeTailBytes)
                           ? QString()
                           : QStringLiteral("cannot grow %1").arg(path);
            }
            case Spoil::DamagedWithEnd: {
                const qsizetype scan = ScanStart(good);
                return scan > 0 ? write(path, good.left(scan + (good.size() - scan) / 2) +
                                                  QByteArray("\xFF\xD9", 2))
                                : QStringLiteral("no scan found");
            }
        }
        return QStringLiteral("unknown spoil");
    }

    static constexpr int kHugeSide = 30000;  // pixels, in both directions

private:
    static constexpr qsizetype kNoiseBytes = 4096;
    static constexpr qint64 kHugeTailBytes = 200'000'000;
    static constexpr useconds_t kSlowByteUs = 100'000;  // one byte per 100 ms

    // A child process that opens the FIFO for writing whenever a reader opens
    // it and feeds it one byte at a time; killed with the folder.
    QString StartSlowWriter(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        const pid_t pid = ::fork();
        if (pid < 0)
            return QStringLiteral("cannot fork");
        if (pid == 0) {
            ::signal(SIGPIPE, SIG_IGN);
            for (;;) {
                const int fd = ::open(name.constData(), O_WRONLY);
                if (fd < 0)
                    ::_exit(1);
                while (::write(fd, "\xFF", 1) == 1)
                    ::usleep(kSlowByteUs);
                ::close(fd);
            }
        }
        writers_.push_back(pid);
        return {};
    }

    static QString write(const QString &path, const QByteArray &bytes)
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(bytes) != bytes.size())
            return QStringLiteral("cannot write %1").arg(path);
        return {};
    }

    // Walks the marker segments from the start of image to `stop(marker)`;
    // returns the offset of that segment's marker, or -1.
    template <typename Stop>
    static qsizetype FindSegment(const QByteArray &jpeg, Stop stop)
    {
        qsizetype at = 2;  // after the start-of-image marker
        while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF) {
            const quint8 marker = quint8(jpeg[at + 1]);
            if (stop(marker))
                return at;
            at += 2 + (quint8(jpeg[at + 2]) << 8 | quint8(jpeg[at + 3]));
        }
        return -1;
    }

    // Offset of the start-of-frame segment (any SOFn: C0..CF but C4, C8, CC).
    static qsizetype FrameHeader(const QByteArray &jpeg)
    {
        return FindSegment(jpeg, [](quint8 m) {
            return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        });
    }

    // Offset of the first byte after the start-of-scan header.
    static qsizetype ScanStart(const QByteArray &jpeg)
    {
        const qsizetype sos = FindSegment(jpeg, [](quint8 m) { return m == 0xDA; });
        if (sos < 0)
            return -1;
        return sos + 2 + (quint8(jpeg[sos + 2]) << 8 | quint8(jpeg[sos + 3]));
    }

    QTemporaryDir dir_;
    bool ok_ = true;
    std::vector<pid_t> writers_;
};

// One click of a script that reads a run-time picture, and the grid buttons
// whose pictures it sets.
struct LoadingClick {
    const char *what;
    int button;  // grid index, or -1 for the reset button
    QList<int> sets;
};

// Clicks that between them read the chosen file of `row` three times (two
// picks of one button and one in another column) and its normal file sixteen
// times (a clear, a pick of another row of the lit column, a reset), ending
// with everything cleared.
inline QList<LoadingClick> LoadingClicks(int row)
{
    const int a = gridIndex(3, row);
    const int b = gridIndex(3, (row + 1) % kRowCount);
    const int c = gridIndex(13, row);
    QList<int> column;
    for (int q = 0; q < kRowCount; ++q)
        column << gridIndex(3, q);
    QList<int> all;
    for (int i = 0; i < kGridButtonCount; ++i)
        all << i;
    return {
        {"pick", a, {a}},
        {"clear", a, {a}},
        {"pick again", a, {a}},
        {"pick another row of the lit column", b, column + QList<int>{b}},
        {"pick in another column", c, {c}},
        {"reset", -1, all},
    };
}

}  // namespace onkai::test
