#include "form1.h"
#include "fluidsynthoutput.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("onkai"));
    QApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));

    onkai::SteadyTickClock clock;
    onkai::QtEventPump pump;
    onkai::FluidSynthOutput output;
    onkai::Module1 sound(output, clock, pump);

    onkai::Form1 window({&sound, QCoreApplication::applicationDirPath(), {}, {}});
    window.Load();
    window.show();
    return app.exec();
}
