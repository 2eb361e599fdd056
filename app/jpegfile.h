#pragma once

#include <QImage>
#include <QString>

namespace onkai {

// Reads one JPEG picture file in full. Returns a null image, with the reason
// in *error, when the file cannot be opened, is not a whole JPEG (wrong
// signature, or cut off before its end-of-image marker), claims a picture too
// large to allocate, or does not decode. Nothing is written to standard error;
// the caller decides what to say.
QImage ReadJpegFile(const QString &path, QString *error);

}  // namespace onkai
