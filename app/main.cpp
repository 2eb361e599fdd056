#include "commandline.h"
#include "fluidsynthoutput.h"
#include "form1.h"
#include "outputcatalog.h"
#include "picturefolder.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Started without options, the program plays through the built-in
    // synthesizer: it starts before the window system is even reached.
    std::unique_ptr<onkai::MidiOut> early;
    if (argc == 1) {
        early = std::make_unique<onkai::FluidSynthOutput>();
        early->prepare();
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("onkai"));
    QApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));

    // The program speaks Japanese whatever the desktop's language, so Qt's
    // own dialog buttons do too.
    QTranslator qtJapanese;
    if (qtJapanese.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtJapanese);

    onkai::OutputCatalog catalog([&early]() -> std::unique_ptr<onkai::MidiOut> {
        if (early)
            return std::move(early);
        return std::make_unique<onkai::FluidSynthOutput>();
    });
    QTextStream out(stdout);
    QTextStream err(stderr);
    onkai::StartChoice choice =
        onkai::ReadCommandLine(QApplication::arguments(), catalog, out, err);
    if (!choice.output)
        return choice.exitCode;

    // The sound starts while the window is being built.
    choice.output->prepare();

    onkai::SteadyTickClock clock;
    onkai::QtEventPump pump;
    onkai::Module1 sound(*choice.output, clock, pump);

    onkai::Form1 window({&sound,
                         onkai::PictureFolder(QCoreApplication::applicationDirPath()),
                         {},
                         {},
                         choice.plain});
    window.Load();
    window.show();
    return app.exec();
}
