#include "form1.h"
#include "fluidsynthoutput.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("onkai"));
    QApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));

    // The program speaks Japanese whatever the desktop's language, so Qt's
    // own dialog buttons do too.
    QTranslator qtJapanese;
    if (qtJapanese.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtJapanese);

    onkai::SteadyTickClock clock;
    onkai::QtEventPump pump;
    onkai::FluidSynthOutput output;
    onkai::Module1 sound(output, clock, pump);

    onkai::Form1 window({&sound, QCoreApplication::applicationDirPath(), {}, {}});
    window.Load();
    window.show();
    return app.exec();
}
