// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The installed program: `cmake --install` of this build into a temporary
// prefix, the layout a Linux desktop expects, the desktop entry and AppStream
// metadata as their own validators see them, and the installed program run on
// the test's X server, where it must find its run-time pictures in the data
// folder rather than beside itself.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include "layout.h"
#include "picturefolder.h"
#include "picturenames.h"
#include "picturetables.h"
#include "programicon.h"
#include "qtgeometry.h"

using namespace onkai;

namespace {

// Installs the program into a prefix once, then checks what landed there: files compared byte for
// byte with the source tree, icons, desktop entry, AppStream metadata, the melody file type and a
// live run. initTestCase() must come first, because it sets root_ and the two file paths that the
// other tests resolve through Installed(). External tools go through Run(), which folds start
// failures, timeouts and exit codes into one ToolRun. DesktopEntry() and ReadMetainfo() parse the
// installed text files, so that tests can compare the names those files share. The last test
// starts the installed program and drives it with xdotool, judging it by screen pixels and by its
// standard error.
const QString kAppId = QStringLiteral("org.onkai.Onkai");
// Limits how long a tool may run once it has started; Run() kills it after that.
constexpr int kToolTimeoutMs = 60'000;

// The window's client area stands here on a screen without a window manager.
constexpr QPoint kClientOrigin = toQRect(layout::kClientArea).topLeft();
// Grid button 20 (slot 3, row 2) and the exit button, in client coordinates.
constexpr QRect kButton20{layout::kSlotX[3], layout::kRowY[2], layout::kSlotWidth[3],
                          layout::kRowHeight};
// In client coordinates like kButton20, so click() has to add kClientOrigin before the pointer
// moves there.
constexpr QRect kExitButton = toQRect(layout::kCommand5.geometry);
// On the staff, inside the head of an A4 in slot 3.
const QPoint kSlot3Head = QPoint(18 + 494, 314 + 131);

// The defaults describe a run that failed: exitCode stays -1 unless the tool ended normally, so a
// test for 0 also rejects a tool that crashed, timed out or did not start.
struct ToolRun {
    bool started = false;
    int exitCode = -1;
    // When the program could not be started, this holds QProcess's error text instead, so a
    // failing check has something to print either way.
    QString output;  // standard output and error, merged
};

// Runs a tool to its end and blocks meanwhile. Callers need no separate timeout check, since a
// killed tool comes back with started true and exitCode -1.
ToolRun Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Merging keeps error messages in the output that callers print on failure; xdotool's answers
    // arrive through the same channel.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    run.started = process.waitForStarted();
    if (!run.started) {
        run.output = process.errorString();
        return run;
    }
    if (!process.waitForFinished(kToolTimeoutMs)) {
        // The second wait reaps the killed process, so that exitStatus() below reports a crash
        // exit and the process is not destroyed while still running.
        process.kill();
        process.waitForFinished();
    }
    run.output = QString::fromLocal8Bit(process.readAll());
    // exitCode() means something only after a normal exit; a killed or crashed tool keeps the -1.
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

// The keys of a desktop file's [Desktop Entry] group.
QHash<QString, QString> DesktopEntry(const QString &path)
{
    // Stays empty if the file cannot be opened, so a caller that needs the file must check for
    // emptiness. A key that occurs twice keeps its last value.
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header switches reading off again, so a Name in a later group cannot
            // replace the one in the main entry.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Only the first equals sign splits the line, so a value may contain more of them.
        // "Exec=onkai %f" has it at index 4 and gives the key "Exec" and the value "onkai %f"; a
        // line starting with "=" has no key and is passed over.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inEntry && equals > 0 && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

// What the AppStream file says about the names the other files must match.
struct Metainfo {
    QString id;
    QString launchable;
    QString launchableType;
    QString japaneseName;
    // Kept in document order, since the version check takes the first one as the newest.
    QStringList releaseVersions;
    // Empty after a successful read. Callers check it first, because the other fields may be
    // partly filled when the XML breaks off.
    QString error;
};

// Walks the children of <component> one level deep. Each branch has to consume its element
// completely, or the next readNextStartElement() would continue inside it and the loop would end
// too early.
Metainfo ReadMetainfo(const QString &path)
{
    Metainfo m;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m.error = file.errorString();
        return m;
    }
    QXmlStreamReader xml(&file);
    // Reading the first start element also fails on an empty or malformed file, so those cases are
    // reported with the same message as a wrong root element.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("component")) {
        m.error = QStringLiteral("no <component> at the top");
        return m;
    }
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        const auto lang = xml.attributes().value(QLatin1String("xml:lang"));
        if (name == QLatin1String("id")) {
            m.id = xml.readElementText();
        } else if (name == QLatin1String("launchable")) {
            // The attribute is read before the text, because readElementText() moves the reader on
            // to the end tag, where the attributes are gone.
            m.launchableType = xml.attributes().value(QLatin1String("type")).toString();
            m.launchable = xml.readElementText();
        } else if (name == QLatin1String("name") && lang == QLatin1String("ja")) {
            m.japaneseName = xml.readElementText();
        } else if (name == QLatin1String("releases")) {
            // This inner loop stops at the end tag of <releases>, which leaves the outer loop at
            // the right level to go on with the next sibling.
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("release"))
                    m.releaseVersions
                        << xml.attributes().value(QLatin1String("version")).toString();
                // Steps over whatever a release contains, such as a description; without it the
                // loop would descend into the release and take its end tag for the end of the
                // list.
                xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    // A syntax error makes readNextStartElement() return false just as the end of the parent does,
    // so only this check tells a broken file from a complete one.
    if (xml.hasError())
        m.error = xml.errorString();
    return m;
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot named with _data
// supplies the rows for the slot of the same name. If initTestCase() fails, none of the others
// run.
class TestInstall : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void installedFilesAreTheSources_data();
    void installedFilesAreTheSources();
    void installedProgramIsExecutable();
    void iconsAtEverySize_data();
    void iconsAtEverySize();
    void windowIconIsCompiledIn();
    void desktopEntryNamesWhatIsInstalled();
    void metainfoAgreesWithTheDesktopEntry();
    void melodyFileTypeIsRegistered();
    void validatorsAcceptTheInstalledFiles_data();
    void validatorsAcceptTheInstalledFiles();
    void pictureFolder_data();
    void pictureFolder();
    void installedProgramFindsItsPictures();

private:
    QString Installed(const QString &relative) const { return root_.filePath(relative); }
    bool Xdotool(const QStringList &arguments, QString *out = nullptr);
    QStringList VisibleWindows(qint64 pid, const QString &nameRegex);

    // Created with the test object and removed together with its contents when that object is
    // destroyed. It stays empty when ONKAI_INSTALLED_PREFIX is given.
    QTemporaryDir prefix_;
    QDir root_;  // the prefix under test
    QString desktopFile_;
    QString metainfoFile_;
};

// Chooses the prefix, installing into it if need be, and derives both file paths from it. The
// paths are set last because Installed() resolves against root_.
void TestInstall::initTestCase()
{
    // ONKAI_INSTALLED_PREFIX names a prefix where onkai is already installed,
    // by its Debian package for one; without it this build is installed into
    // a temporary prefix.
    const QString installedPrefix = qEnvironmentVariable("ONKAI_INSTALLED_PREFIX");
    if (installedPrefix.isEmpty()) {
        QVERIFY2(prefix_.isValid(), qPrintable(prefix_.errorString()));
        // Installs from the build folder as it stands; --prefix overrides the prefix that was set
        // when the build was configured.
        const ToolRun install = Run(QStringLiteral(ONKAI_CMAKE_COMMAND),
                                    {QStringLiteral("--install"), QStringLiteral(ONKAI_BUILD_DIR),
                                     QStringLiteral("--prefix"), prefix_.path()});
        QVERIFY2(install.started && install.exitCode == 0, qPrintable(install.output));
        root_.setPath(prefix_.path());
    } else {
        root_.setPath(installedPrefix);
    }
    desktopFile_ = Installed(QStringLiteral("share/applications/%1.desktop").arg(kAppId));
    metainfoFile_ = Installed(QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId));
}

void TestInstall::installedFilesAreTheSources_data()
{
    // Both columns hold relative paths: the test resolves the first against the installed prefix
    // and the second against the source tree.
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("source");
    // Each row has two pictures, numbered from 20 and from 30: row 0 gives 20.jpg and 30.jpg, row
    // 1 gives 21.jpg and 31.jpg.
    for (int row = 0; row < rowpicture::kRowCount; ++row) {
        for (int number : {20 + row, 30 + row}) {
            const QString name = QStringLiteral("%1.jpg").arg(number);
            QTest::newRow(qPrintable(QStringLiteral("picture ") + name))
                << QStringLiteral("share/onkai/pictures/") + name
                << QStringLiteral("assets/runtime/") + name;
        }
    }
    // These names come from runtimePictureName(), the function shared with the rest of the code,
    // rather than being spelled out here. Each scale contributes two pictures per row, one for
    // each value of chosen.
    for (ScaleId scale : {ScaleId::Miyakobushi, ScaleId::Ritsu, ScaleId::Ryukyu}) {
        for (int row = 0; row < rowpicture::kRowCount; ++row) {
            for (bool chosen : {false, true}) {
                const QString name = toQString(runtimePictureName(scale, row, chosen));
                QTest::newRow(qPrintable(QStringLiteral("picture ") + name))
                    << QStringLiteral("share/onkai/pictures/") + name
                    << QStringLiteral("assets/runtime/") + name;
            }
        }
    }
    for (int size : kProgramIconSizes) {
        // One arg() call fills both %1 marks, so size 64 gives hicolor/64x64/apps/onkai.png.
        const QString path = QStringLiteral("hicolor/%1x%1/apps/onkai.png").arg(size);
        QTest::newRow(qPrintable(QStringLiteral("icon %1").arg(size)))
            << QStringLiteral("share/icons/") + path << QStringLiteral("assets/icons/") + path;
    }
    QTest::newRow("desktop entry") << QStringLiteral("share/applications/%1.desktop").arg(kAppId)
                                   << QStringLiteral("assets/desktop/%1.desktop").arg(kAppId);
    QTest::newRow("metainfo") << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId)
                              << QStringLiteral("assets/desktop/%1.metainfo.xml").arg(kAppId);
}

void TestInstall::installedFilesAreTheSources()
{
    QFETCH(QString, installed);
    QFETCH(QString, source);
    QFile copy(Installed(installed));
    QFile original(QDir(QStringLiteral(ONKAI_SOURCE_DIR)).filePath(source));
    // Neither file is opened in text mode, so the comparison below sees the raw bytes, line
    // endings included.
    QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(installed + ": " + copy.errorString()));
    QVERIFY2(original.open(QIODevice::ReadOnly),
             qPrintable(source + ": " + original.errorString()));
    QVERIFY2(copy.readAll() == original.readAll(),
             qPrintable(installed + " differs from " + source));
}

void TestInstall::installedProgramIsExecutable()
{
    // isFile() is checked before isExecutable() so that a missing program fails with its path, and
    // because a folder can carry the executable bit too.
    const QFileInfo program(Installed(QStringLiteral("bin/onkai")));
    QVERIFY2(program.isFile(), qPrintable(program.filePath()));
    QVERIFY(program.isExecutable());
    // Nothing else is installed beside it: the pictures live in the data folder.
    QCOMPARE(QDir(Installed(QStringLiteral("bin"))).entryList(QDir::Files),
             QStringList{QStringLiteral("onkai")});
}

void TestInstall::iconsAtEverySize_data()
{
    QTest::addColumn<int>("size");
    for (int size : kProgramIconSizes)
        QTest::addRow("%dx%d", size, size) << size;
}

void TestInstall::iconsAtEverySize()
{
    QFETCH(int, size);
    const QString path =
        Installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/onkai.png").arg(size));
    const QImage icon(path);
    // A missing file and an undecodable one both give a null image, and pixel() must not be called
    // on that.
    QVERIFY2(!icon.isNull(), qPrintable(path));
    QCOMPARE(icon.size(), QSize(size, size));
    QVERIFY(icon.hasAlphaChannel());
    // A transparent surround, and an opaque window in the middle.
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    // Pixel coordinates run from 0 to size - 1: for the 64-pixel icon the three probes are (0, 0),
    // (63, 63) and (32, 32).
    QCOMPARE(qAlpha(icon.pixel(size - 1, size - 1)), 0);
    QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
}

void TestInstall::windowIconIsCompiledIn()
{
    const QString resource = QStringLiteral(":/pictures/icon.png");
    const QImage compiled(resource);
    QVERIFY2(!compiled.isNull(), "the window icon is not among the resources");
    const QImage installed(Installed(QStringLiteral("share/icons/hicolor/64x64/apps/onkai.png")));
    // The two images may be decoded into different pixel formats, and QImage does not treat such
    // images as equal in general, so both are brought to ARGB32 before they are compared.
    QCOMPARE(compiled.convertToFormat(QImage::Format_ARGB32),
             installed.convertToFormat(QImage::Format_ARGB32));
    QVERIFY(!QIcon(resource).isNull());
}

void TestInstall::desktopEntryNamesWhatIsInstalled()
{
    const QHash<QString, QString> entry = DesktopEntry(desktopFile_);
    // An unreadable file and one without a [Desktop Entry] group both end here, with the path in
    // the message. Further down, a missing key reads as an empty string and fails its own
    // comparison.
    QVERIFY2(!entry.isEmpty(), qPrintable(desktopFile_));
    QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Terminal")), QStringLiteral("false"));
    QCOMPARE(entry.value(QStringLiteral("Categories")), QStringLiteral("Education;Music;"));
    QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("onkai"));
    for (const char *key : {"Name[ja]", "Comment", "Comment[ja]"})
        QVERIFY2(!entry.value(QLatin1String(key)).isEmpty(), key);
    // The Japanese texts are Japanese, read as UTF-8.
    QVERIFY(entry.value(QStringLiteral("Comment[ja]")).contains(QStringLiteral("音階")));

    // Exec and Icon name files that the install put in place.
    // A file opened from the file manager is handed over as %f.
    QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("onkai %f"));
    // The program name without the %f, which is a placeholder for the launcher and no part of the
    // file name.
    const QString exec = QStringLiteral("onkai");
    QVERIFY(QFileInfo(Installed(QStringLiteral("bin/") + exec)).isExecutable());
    const QString icon = entry.value(QStringLiteral("Icon"));
    QCOMPARE(icon, QStringLiteral("onkai"));
    for (int size : kProgramIconSizes)
        QVERIFY2(QFileInfo::exists(Installed(
                     QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon))),
                 qPrintable(QString::number(size)));
}

void TestInstall::metainfoAgreesWithTheDesktopEntry()
{
    const Metainfo m = ReadMetainfo(metainfoFile_);
    QVERIFY2(m.error.isEmpty(), qPrintable(m.error));
    QCOMPARE(m.id, kAppId);
    QCOMPARE(m.launchableType, QStringLiteral("desktop-id"));
    // The desktop-id is the file name with its suffix, here org.onkai.Onkai.desktop, so it is
    // compared with the installed file's name and not with kAppId.
    QCOMPARE(m.launchable, QFileInfo(desktopFile_).fileName());
    QCOMPARE(m.japaneseName, DesktopEntry(desktopFile_).value(QStringLiteral("Name[ja]")));
    // The newest release, listed first, is the version being built.
    QVERIFY(!m.releaseVersions.isEmpty());
    // PROJECT_VERSION is fixed at compile time, so raising the version without adding a release
    // entry at the top of the metadata fails here.
    QCOMPARE(m.releaseVersions.first(), QStringLiteral(PROJECT_VERSION));
}

void TestInstall::melodyFileTypeIsRegistered()
{
    // shared-mime-info's own indexer reads the installed package: the type
    // it finds for *.onkai is the one the desktop entry opens.
    const QString indexer = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (indexer.isEmpty())
        QSKIP("update-mime-database is not installed (tools/install-deps.sh installs it)");
    const QString type = QStringLiteral("application/x-onkai-melody");
    QVERIFY(QFileInfo::exists(Installed(QStringLiteral("share/mime/packages/%1.xml").arg(kAppId))));
    // The indexer writes its results into the share/mime folder it is given, among them globs2 and
    // one XML file per type. The checks below read those, so this run has to come before them.
    const ToolRun run = Run(indexer, {Installed(QStringLiteral("share/mime"))});
    QVERIFY2(run.started && run.exitCode == 0, qPrintable(run.output));
    QFile globs(Installed(QStringLiteral("share/mime/globs2")));
    QVERIFY2(globs.open(QIODevice::ReadOnly), qPrintable(globs.fileName()));
    // A globs2 line has the form weight:type:pattern; searching for the last two parts leaves the
    // weight open.
    QVERIFY2(QString::fromUtf8(globs.readAll()).contains(type + QStringLiteral(":*.onkai")),
             "globs2 does not map *.onkai to the melody type");
    QVERIFY(QFileInfo::exists(Installed(QStringLiteral("share/mime/%1.xml").arg(type))));
    // The list in a desktop file ends with a semicolon, which would yield an empty last item if
    // empty parts were kept. The comparison then allows exactly one type.
    const QStringList handled = DesktopEntry(desktopFile_)
                                    .value(QStringLiteral("MimeType"))
                                    .split(u';', Qt::SkipEmptyParts);
    QCOMPARE(handled, QStringList{type});
}

void TestInstall::validatorsAcceptTheInstalledFiles_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::newRow("desktop-file-validate")
        << QStringLiteral("desktop-file-validate") << QStringList{}
        << QStringLiteral("share/applications/%1.desktop").arg(kAppId);
    QTest::newRow("appstreamcli validate")
        << QStringLiteral("appstreamcli")
        << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net")}
        << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kAppId);
}

void TestInstall::validatorsAcceptTheInstalledFiles()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        QSKIP(qPrintable(tool + " is not installed (tools/install-deps.sh installs it)"));
    const ToolRun run = Run(program, arguments << Installed(file));
    QVERIFY2(run.started, qPrintable(run.output));
    // Printed even when the tool succeeds, so that hints and warnings which do not change the exit
    // code still show in the test log.
    if (!run.output.trimmed().isEmpty())
        qInfo("%s: %s", qPrintable(tool), qPrintable(run.output));
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
}

void TestInstall::pictureFolder_data()
{
    // A fake prefix: the folders and files made under it, and which folder
    // PictureFolder() must name for a program in <prefix>/bin.
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    // The only row in which the data folder counts; in the others the program's own folder is
    // expected as the fallback.
    QTest::newRow("installed") << QStringList{"bin", "share/onkai/pictures"} << QString()
                               << QStringLiteral("share/onkai/pictures");
    QTest::newRow("build tree: nothing beside bin")
        << QStringList{"bin"} << QString() << QStringLiteral("bin");
    QTest::newRow("data folder without pictures folder")
        << QStringList{"bin", "share/onkai"} << QString() << QStringLiteral("bin");
    QTest::newRow("pictures is a file, not a folder")
        << QStringList{"bin", "share/onkai"} << QStringLiteral("share/onkai/pictures")
        << QStringLiteral("bin");
    QTest::newRow("another program's data folder")
        << QStringList{"bin", "share/other/pictures"} << QString() << QStringLiteral("bin");
}

void TestInstall::pictureFolder()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QTemporaryDir fake;
    QVERIFY(fake.isValid());
    const QDir root(fake.path());
    // mkpath() creates the parents as well, so "share/onkai/pictures" needs no separate entries
    // for share and share/onkai.
    for (const QString &folder : folders)
        QVERIFY(root.mkpath(folder));
    if (!file.isEmpty()) {
        // Opening for writing is enough to create an empty file. Its parent must exist already,
        // which is why the folders are made first.
        QFile made(root.filePath(file));
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    const QString programDir = root.filePath(QStringLiteral("bin"));
    const QString found = PictureFolder(programDir);
    QCOMPARE(found, root.filePath(expected));
    // The folder is named without a "..", so messages about it read plainly.
    QVERIFY(!found.contains(QStringLiteral("..")));
}

// Returns false alike when xdotool is missing, times out or reports an error. `out` may be null
// and is otherwise filled even on failure.
bool TestInstall::Xdotool(const QStringList &arguments, QString *out)
{
    const ToolRun run = Run(QStringLiteral("xdotool"), arguments);
    if (out)
        *out = run.output;
    return run.exitCode == 0;
}

// The mapped windows of process `pid` whose title matches `nameRegex`: both,
// with --all, where xdotool would otherwise take either (and so the message
// box for the main window).
QStringList TestInstall::VisibleWindows(qint64 pid, const QString &nameRegex)
{
    QString found;
    // A search without a match makes xdotool exit with an error, so "no window yet" ends up here
    // as an empty list and the caller can simply ask again.
    if (!Xdotool(
            {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), nameRegex},
            &found))
        return {};
    return found.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestInstall::installedProgramFindsItsPictures()
{
    if (qEnvironmentVariableIsSet("ONKAI_NO_XVFB") || qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("no X server: Xvfb is not installed");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed (tools/install-deps.sh installs it), so nothing can click");
    // The clicks from xdotool and the screen grabs must concern the same X server, which holds
    // only if this test itself runs on the xcb platform.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));

    QProcess program;
    program.setProgram(Installed(QStringLiteral("bin/onkai")));
    // A recovery copy left by an earlier run is not offered to this one.
    QTemporaryDir data;
    // Starting from the test's own environment keeps DISPLAY, so the program opens its window on
    // the screen that is grabbed below.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    program.setProcessEnvironment(env);
    program.start();
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    // A failed QVERIFY returns from the function at once; the guard then still ends the program.
    // It is declared after the process and its data folder, so it runs before either is destroyed.
    auto stopProgram = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    });

    // Without sound the program beeps and shows its message box before the
    // window; with sound the window comes straight away. Either way the
    // window must come up. Both are titled with the program's name; the box
    // is the one far smaller than the window.
    const QString title = QStringLiteral("日本の音楽");
    constexpr int kLargestBoxWidth = 800;
    auto widthOf = [this](const QString &id) {
        QString shape;
        Xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}, &shape);
        // The --shell form prints one NAME=value per line, so "WIDTH=1024" gives 1024. A window
        // that has closed since the search gives no match and counts as width 0.
        const QRegularExpressionMatch width =
            QRegularExpression(QStringLiteral("WIDTH=(\\d+)")).match(shape);
        return width.hasMatch() ? width.captured(1).toInt() : 0;
    };
    QDeadlineTimer deadline(30'000);
    QStringList windows;
    // Gives up early when the program has ended, instead of waiting out the 30 seconds.
    while (windows.isEmpty() && !deadline.hasExpired() && program.state() == QProcess::Running) {
        for (const QString &id : VisibleWindows(program.processId(), title)) {
            // Return goes to the window that has the focus, as no window id is passed. The box may
            // be found again on the next round and is then answered again.
            if (widthOf(id) < kLargestBoxWidth)
                QVERIFY(Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
            else
                windows << id;
        }
        if (windows.isEmpty())
            QTest::qWait(200);
    }
    QVERIFY2(!windows.isEmpty(),
             qPrintable("the window did not come up; the program said:\n" +
                        QString::fromLocal8Bit(program.readAllStandardError())));
    // Poll the screen rather than sleep: a busy machine may take its time.
    auto screenPixel = [](QPoint at) {
        // Window id 0 means the whole screen, so `at` is in screen coordinates and callers add
        // kClientOrigin to a position in the window.
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixel(at);
    };
    constexpr int kPaintTimeoutMs = 20'000;
    const QPoint backColourProbe = kClientOrigin + QPoint(700, 120);
    // What a failure needs to be understood: what the screen showed there and
    // then, where the window stood, and what the program said.
    auto notPainted = [&] {
        // Saved beside the test program and not in a temporary folder, so the picture is still
        // there after the run; the next failure overwrites it.
        const QString grab = QDir(QCoreApplication::applicationDirPath())
                                 .filePath(QStringLiteral("tst_install-screen.png"));
        QGuiApplication::primaryScreen()->grabWindow(0).save(grab);
        QString geometry;
        Xdotool({QStringLiteral("getwindowgeometry"), windows.constFirst()}, &geometry);
        return QStringLiteral(
                   "the window never painted its back colour: %1 at (%2, %3), "
                   "screen saved as %4; %5; the program %6 and said:\n%7")
            .arg(QColor(screenPixel(backColourProbe)).name())
            .arg(backColourProbe.x())
            .arg(backColourProbe.y())
            .arg(grab, geometry.simplified(),
                 program.state() == QProcess::Running ? QStringLiteral("runs")
                                                      : QStringLiteral("has ended"),
                 QString::fromLocal8Bit(program.readAllStandardError()));
    };
    const bool painted = QTest::qWaitFor(
        [&] { return QColor(screenPixel(backColourProbe)) == toQColor(layout::kBackColour); },
        kPaintTimeoutMs);
    // The message is built only on failure, because notPainted() grabs the screen again, writes a
    // file and uses up the program's error output.
    if (!painted)
        QFAIL(qPrintable(notPainted()));

    auto click = [this](const QRect &button) {
        // Aims at the middle of the button, moved from client to screen coordinates, and sends the
        // move and the click in a single xdotool call so that they stay in order.
        const QPoint at = kClientOrigin + button.center();
        return Xdotool({QStringLiteral("mousemove"), QString::number(at.x()),
                        QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
    };
    QVERIFY(click(kButton20));
    // The pick sounds for 100 ms, then the staff is redrawn.
    QTRY_VERIFY2_WITH_TIMEOUT(qGray(screenPixel(kClientOrigin + kSlot3Head)) < 100,
                              "no note on the staff: the click on button 20 did not arrive",
                              kPaintTimeoutMs);
    // Taken back, so that the exit has no unsaved melody to ask about.
    QVERIFY(click(kButton20));
    // The limits lie apart on purpose: a grey below 100 counts as a note head and one above 200 as
    // bare staff, so a shade in between satisfies neither wait.
    QTRY_VERIFY2_WITH_TIMEOUT(qGray(screenPixel(kClientOrigin + kSlot3Head)) > 200,
                              "the note stayed on the staff: the second click did not arrive",
                              kPaintTimeoutMs);

    QVERIFY(click(kExitButton));
    QVERIFY2(program.waitForFinished(10'000), "the exit button did not end the program");
    // Read after the program has ended, so that messages written during shutdown are included.
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    // The exit status is checked before the code, since the code is meaningful only after a normal
    // exit.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // A picture that cannot be read need not stop the program, so a clean exit alone would not
    // show that the data folder was found; this message would.
    QVERIFY2(!errors.contains(QStringLiteral("cannot read picture")), qPrintable(errors));
}

// Creates the application object that the icons and screen grabs need, then runs the slots. The
// .moc include that follows is required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestInstall)
#include "tst_install.moc"
