// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// onkai-makepictures: draws the program's pictures and writes them as JPEG.
//
//   onkai-makepictures --builtin DIR --runtime DIR [--icons DIR] [--preview DIR]
//
// --builtin receives the eight pictures compiled into the program and their
// @2x versions, --runtime the twelve grid pictures read from the program's
// folder, and below it a folder per scale id with those of the other scales,
// --icons the program's icon as PNG with alpha at every size, laid out as an
// icon theme (DIR/hicolor/<N>x<N>/apps/onkai.png), --preview a PNG copy of
// every written JPEG as decoded back, for looking at. Folders are created as
// needed. Exits non-zero, with a message on stderr, when a font or a file
// cannot be had.

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QTextStream>
#include <cstdio>

#include "chosenlook.h"
#include "picturemaker.h"
#include "picturenames.h"
#include "picturetables.h"
#include "programicon.h"
#include "qtgeometry.h"

namespace {

using onkai::PictureMaker;

struct Output {
    QString builtinDir;
    QString runtimeDir;
    QString iconDir;     // empty: no icons
    QString previewDir;  // empty: no previews
};

bool fail(const QString &message)
{
    QTextStream(stderr) << "onkai-makepictures: " << message << '\n';
    return false;
}

// Writes `image` as dir/name, and when previewDir is set a PNG of the file as
// decoded back beside the others there.
bool write(const QImage &image, const QString &dir, const QString &name, const QString &previewDir)
{
    const QString path = QDir(dir).filePath(name);
    QImageWriter writer(path, "jpeg");
    writer.setQuality(onkai::kJpegQuality);
    if (!writer.write(image))
        return fail(QStringLiteral("cannot write %1: %2").arg(path, writer.errorString()));
    if (previewDir.isEmpty())
        return true;
    const QImage decoded = QImageReader(path).read();
    const QString preview =
        QDir(previewDir).filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".png"));
    if (decoded.isNull() || !decoded.save(preview, "png"))
        return fail(QStringLiteral("cannot write preview %1").arg(preview));
    return true;
}

bool writeIcons(const QString &iconDir)
{
    for (int size : onkai::kProgramIconSizes) {
        const QString dir = QDir(iconDir).filePath(QStringLiteral("hicolor/%1x%1/apps").arg(size));
        if (!QDir().mkpath(dir))
            return fail(QStringLiteral("cannot create folder %1").arg(dir));
        const QString path = QDir(dir).filePath(QStringLiteral("onkai.png"));
        QImageWriter writer(path, "png");
        if (!writer.write(onkai::programIcon(size)))
            return fail(QStringLiteral("cannot write %1: %2").arg(path, writer.errorString()));
    }
    return true;
}

bool makeAll(const PictureMaker &maker, const Output &out)
{
    const QString &preview = out.previewDir;
    for (const QString &dir : {out.builtinDir, out.runtimeDir, out.previewDir}) {
        if (!dir.isEmpty() && !QDir().mkpath(dir))
            return fail(QStringLiteral("cannot create folder %1").arg(dir));
    }
    for (bool highDpi : {false, true}) {
        const int scale = highDpi ? onkai::kHighDpiScale : 1;
        for (int row = 0; row < onkai::rowpicture::kRowCount; ++row) {
            if (!write(maker.rowPicture(row, scale), out.builtinDir,
                       onkai::toQString(onkai::rowPictureFileName(row, highDpi)), preview))
                return false;
        }
        if (!write(maker.playPicture(scale), out.builtinDir,
                   onkai::toQString(onkai::playPictureFileName(highDpi)), preview) ||
            !write(maker.staffPicture(scale), out.builtinDir,
                   onkai::toQString(onkai::staffPictureFileName(highDpi)), preview))
            return false;
    }
    // The normal run-time pictures look exactly like the built-in row pictures,
    // so a reset gives back the grid's first look.
    for (int row = 0; row < onkai::rowpicture::kRowCount; ++row) {
        const QImage normal = maker.rowPicture(row, 1);
        if (!write(normal, out.runtimeDir, onkai::toQString(onkai::runtimePictureName(row, false)),
                   preview) ||
            !write(onkai::chosenLook(normal), out.runtimeDir,
                   onkai::toQString(onkai::runtimePictureName(row, true)), preview))
            return false;
    }
    // Every other scale's grid pictures, built-in and run-time, drawn the
    // same way, in a folder of their own under each folder.
    for (const onkai::Scale &scale : onkai::kScales) {
        if (scale.id == onkai::ScaleId::Minyo)
            continue;
        const QString dir =
            QDir(out.runtimeDir).filePath(onkai::toQString(onkai::scaleIdName(scale.id)));
        if (!QDir().mkpath(dir))
            return fail(QStringLiteral("cannot create folder %1").arg(dir));
        const QString scalePreview =
            preview.isEmpty()
                ? QString()
                : QDir(preview).filePath(onkai::toQString(onkai::scaleIdName(scale.id)));
        if (!scalePreview.isEmpty() && !QDir().mkpath(scalePreview))
            return fail(QStringLiteral("cannot create folder %1").arg(scalePreview));
        const QString builtinDir =
            QDir(out.builtinDir).filePath(onkai::toQString(onkai::scaleIdName(scale.id)));
        if (!QDir().mkpath(builtinDir))
            return fail(QStringLiteral("cannot create folder %1").arg(builtinDir));
        for (int row = 0; row < onkai::rowpicture::kRowCount; ++row) {
            for (bool highDpi : {false, true}) {
                if (!write(maker.rowPicture(scale.id, row, highDpi ? onkai::kHighDpiScale : 1),
                           builtinDir, onkai::toQString(onkai::rowPictureFileName(row, highDpi)),
                           scalePreview))
                    return false;
            }
            const QImage normal = maker.rowPicture(scale.id, row, 1);
            if (!write(normal, dir, onkai::toQString(onkai::runtimePictureName(row, false)),
                       scalePreview) ||
                !write(onkai::chosenLook(normal), dir,
                       onkai::toQString(onkai::runtimePictureName(row, true)), scalePreview))
                return false;
        }
    }
    return out.iconDir.isEmpty() || writeIcons(out.iconDir);
}

}  // namespace

int main(int argc, char *argv[])
{
    // Drawing needs no display; a platform the caller chose is respected.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("onkai-makepictures"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws the pictures of onkai as JPEG files."));
    parser.addHelpOption();
    const QCommandLineOption builtin(QStringLiteral("builtin"),
                                     QStringLiteral("Folder for the built-in pictures."),
                                     QStringLiteral("dir"));
    const QCommandLineOption runtime(QStringLiteral("runtime"),
                                     QStringLiteral("Folder for the run-time grid pictures."),
                                     QStringLiteral("dir"));
    const QCommandLineOption icons(QStringLiteral("icons"),
                                   QStringLiteral("Folder for the program's icon theme files."),
                                   QStringLiteral("dir"));
    const QCommandLineOption preview(QStringLiteral("preview"),
                                     QStringLiteral("Folder for PNG previews of every file."),
                                     QStringLiteral("dir"));
    parser.addOptions({builtin, runtime, icons, preview});
    parser.process(app);
    if (!parser.isSet(builtin) || !parser.isSet(runtime)) {
        fail(QStringLiteral("both --builtin and --runtime are needed"));
        parser.showHelp(2);
    }
    if (!QImageWriter::supportedImageFormats().contains("jpeg")) {
        fail(QStringLiteral("this Qt has no JPEG writer"));
        return 1;
    }

    QString error;
    const std::optional<PictureMaker> maker = PictureMaker::create(&error);
    if (!maker) {
        fail(error);
        return 1;
    }

    const Output out{parser.value(builtin), parser.value(runtime), parser.value(icons),
                     parser.value(preview)};
    if (!makeAll(*maker, out))
        return 1;
    QTextStream(stdout) << "onkai-makepictures: built-in pictures in " << out.builtinDir
                        << ", run-time pictures in " << out.runtimeDir;
    if (!out.iconDir.isEmpty())
        QTextStream(stdout) << ", icons in " << out.iconDir;
    QTextStream(stdout) << "; signs drawn in " << maker->signFontFamily() << '\n';
    return 0;
}
