// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "commandline.h"
#include "filecontrols.h"
#include "fluidsynthoutput.h"
#include "fontsubstitutes.h"
#include "form1.h"
#include "lessonpage.h"
#include "lessonsettings.h"
#include "outputcatalog.h"
#include "outsideclose.h"
#include "picturefolder.h"
#include "qteventpump.h"
#include "recoverycopy.h"
#include "regularfile.h"
#include "safeending.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char *argv[])
{
    // A signal during start-up ends the program at once, whatever it waits on.
    onkai::SafeEnding::endAtOnceOnSignals();
#ifdef __GLIBC__
    // The soundfont's load below makes tens of thousands of small allocations
    // on the synthesizer's thread while this thread builds the window. Its
    // heap then grows 32 MiB at a time instead of 128 KiB, which spares the
    // load hundreds of mprotect calls that wait on this thread's page faults:
    // it takes about a fifth less time (the window waits for it when a
    // soundfont is new). The padding is address space; only pages written to
    // become resident.
    constexpr int kHeapGrowthBytes = 32 << 20;
    mallopt(M_TOP_PAD, kHeapGrowthBytes);
#endif

    QCoreApplication::setApplicationName(QStringLiteral("onkai"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));

    // The program speaks Japanese whatever the desktop's language, so Qt's
    // own dialog buttons and option messages do too.
    QTranslator qtJapanese;
    const bool haveJapanese =
        qtJapanese.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath));

    // The options are read before the window system is touched, so --help,
    // --version and --list-outputs answer without a display (over ssh, say).
    onkai::OutputCatalog catalog([]() -> std::unique_ptr<onkai::MidiOut> {
        return std::make_unique<onkai::FluidSynthOutput>();
    });
    onkai::StartChoice choice;
    {
        QCoreApplication core(argc, argv);
        if (haveJapanese)
            QCoreApplication::installTranslator(&qtJapanese);
        QTextStream out(stdout);
        QTextStream err(stderr);
        // The arguments as the system gives them: a file name that is not
        // UTF-8 still names its file.
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << onkai::decodeFileName(QByteArray(argv[i]));
        choice = onkai::readCommandLine(arguments, catalog, out, err);
    }
    // Every sheet printed or exported from now on carries its melody's link.
    onkai::setLessonSheetSite(choice.site);
    if (!choice.exportPath.isEmpty() || !choice.batch.files.isEmpty()) {
        // An export draws its pictures without any display and opens no
        // sound; MIDI and sound need no window system (nor its fonts' set-up
        // and teardown) at all.
        const std::unique_ptr<QCoreApplication> app = onkai::exportApplication(argc, argv, choice);
        QTextStream err(stderr);
        return choice.batch.files.isEmpty() ? onkai::runExport(choice, err)
                                            : onkai::runBatchExport(choice, err);
    }
    if (!choice.output)
        return choice.exitCode;
    QApplication app(argc, argv);
    // The sound starts while the window is being built: once the window
    // system's libraries have loaded, so that its own loading does not hold
    // theirs up.
    choice.output->prepare();
    if (haveJapanese)
        QApplication::installTranslator(&qtJapanese);
    onkai::installFontSubstitutes();

    onkai::SteadyTickClock clock;
    onkai::QtEventPump pump;
    onkai::Module1 sound(*choice.output, clock, pump);
    // An unsaved melody is kept on the disk as it changes, so that a signal
    // loses none of it; not for the window as designed.
    std::unique_ptr<onkai::RecoveryCopy> recovery;
    if (!choice.plain)
        recovery = std::make_unique<onkai::RecoveryCopy>(onkai::RecoveryCopy::defaultFolder());
    // Signals and a lost display silence what sounds before the end.
    onkai::SafeEnding ending(sound);
    if (recovery) {
        // The copy of the last change, if it is still on its way, unless
        // the disk takes longer than a logout may wait.
        ending.setBeforeEnd([copy = recovery.get()] {
            constexpr std::chrono::milliseconds kCopyWaitMs{500};
            copy->flush(kCopyWaitMs);
        });
    }

    // The lesson options chosen last time, unless the window is to be as
    // designed; what the command line gives wins either way.
    onkai::LessonSettingsFile settings(onkai::LessonSettingsFile::defaultPath());
    const onkai::LessonOptions options =
        choice.lesson.appliedTo(choice.plain ? onkai::LessonOptions{} : settings.read());
    auto remember = [&settings](const onkai::LessonOptions &chosen) { settings.write(chosen); };
    // The last choice reaches the disk before the process ends, unless the
    // disk takes longer than a person waits for a program to close.
    auto endProgram = [&settings, copy = recovery.get()] {
        constexpr std::chrono::milliseconds kSettingsWaitMs{2000};
        // Ending cleanly, nothing unsaved is left to recover.
        if (copy)
            copy->finish(kSettingsWaitMs);
        settings.flush(kSettingsWaitMs);
        std::fflush(nullptr);
        onkai::endRemovingTemporaries(0);
    };

    onkai::Form1 window(
        {&sound,
         onkai::PictureFolder(QCoreApplication::applicationDirPath()),
         {},
         endProgram,
         choice.plain,
         options,
         remember,
         // Who uses this device; the window as designed knows no one.
         choice.plain ? onkai::PupilName{} : settings.pupil(),
         [&settings](const onkai::PupilName &entry) { settings.writePupil(entry); }});
    // A change that cannot be kept is said once, in a box that does not stop
    // the lesson.
    onkai::showSettingsFailures(settings, window);
    onkai::OutsideClose outsideClose(window);
    window.Load();
    if (choice.melody) {
        window.applyMelody(*choice.melody);
        window.fileControls()->setCurrentPath(choice.melodyPath);
    }
    window.fileControls()->setRecovery(recovery.get());
    window.show();
    // Melodies that ended programs left are offered over the window.
    QTimer::singleShot(0, &window, [&window] { window.fileControls()->offerLeftMelodies(); });
    return app.exec();
}
