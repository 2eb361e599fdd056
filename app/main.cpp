#include "commandline.h"
#include "filecontrols.h"
#include "form1.h"
#include "lessonsettings.h"
#include "outputcatalog.h"
#include "picturefolder.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    // An export draws its pictures without any display.
    if (onkai::AsksForExport(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("onkai"));
    QApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));

    // The program speaks Japanese whatever the desktop's language, so Qt's
    // own dialog buttons do too.
    QTranslator qtJapanese;
    if (qtJapanese.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtJapanese);

    onkai::OutputCatalog catalog;
    QTextStream out(stdout);
    QTextStream err(stderr);
    onkai::StartChoice choice =
        onkai::ReadCommandLine(QApplication::arguments(), catalog, out, err);
    if (!choice.exportPath.isEmpty())
        return onkai::RunExport(choice, err);
    if (!choice.output)
        return choice.exitCode;

    onkai::SteadyTickClock clock;
    onkai::QtEventPump pump;
    onkai::Module1 sound(*choice.output, clock, pump);

    // The lesson options chosen last time, unless the window is to be as
    // designed; what the command line gives wins either way.
    QSettings settings(QStringLiteral("onkai"), QStringLiteral("onkai"));
    const onkai::LessonOptions options = choice.lesson.AppliedTo(
        choice.plain ? onkai::LessonOptions{} : onkai::ReadLessonOptions(settings));
    auto remember = [&settings](const onkai::LessonOptions &chosen) {
        onkai::WriteLessonOptions(settings, chosen);
    };

    onkai::Form1 window({&sound,
                         onkai::PictureFolder(QCoreApplication::applicationDirPath()),
                         {},
                         {},
                         choice.plain,
                         options,
                         remember});
    window.Load();
    if (choice.melody) {
        window.ApplyMelody(*choice.melody);
        window.fileControls()->setCurrentPath(choice.melodyPath);
    }
    window.show();
    return app.exec();
}
