// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QString>

namespace onkai {

// Picture files larger than this are refused unread: far above any button
// picture, small enough that a file with junk appended costs nothing.
constexpr qint64 kMaxPictureFileBytes = 4 * 1024 * 1024;
// Pictures claiming more pixels than this are refused before decoding.
constexpr qint64 kMaxPicturePixels = 16 * 1024 * 1024;

// Reads one JPEG picture file in full and decodes it strictly. Returns a null
// image, with the reason in *error, when the path is not a regular file (a
// FIFO, device, directory or socket is refused without blocking), is larger
// than kMaxPictureFileBytes, cannot be opened or read, is not a JPEG, claims
// more than kMaxPicturePixels, or when decoding meets any damage at all (a
// cut-off file, corrupt scan data): the first warning of the decoder ends it.
// The image is Format_RGB32. Nothing is written to standard error; the caller
// decides what to say. Thread-safe.
QImage readJpegFile(const QString &path, QString *error);

// Decodes JPEG data already in memory, as strictly as readJpegFile.
QImage decodeJpeg(const QByteArray &data, QString *error);

}  // namespace onkai
