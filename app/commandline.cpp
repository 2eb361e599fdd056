#include "commandline.h"

#include "outputcatalog.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

namespace onkai {

namespace {

StartChoice EndWith(int exitCode)
{
    return {nullptr, exitCode};
}

}  // namespace

LessonOptions LessonOverrides::AppliedTo(LessonOptions options) const
{
    if (scale)
        options.scale = *scale;
    if (instrument)
        options.instrument = *instrument;
    if (quarterMs)
        options.quarterMs = *quarterMs;
    return options;
}

StartChoice ReadCommandLine(const QStringList &arguments, OutputCatalog &catalog, QTextStream &out,
                            QTextStream &err)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("日本の音階を使って旋律を作ろう。\n"
                       "Compose a melody on a Japanese five-note scale and hear it."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption listOption(
        QStringLiteral("list-outputs"),
        QStringLiteral("使える出力の名前を一行に一つずつ表示して終了する。\n"
                       "Print the name of every output, one per line, and exit."));
    const QCommandLineOption outputOption(
        QStringLiteral("output"),
        QStringLiteral("名前に NAME を含む最初の出力に音を送る (大文字と小文字は区別しない)。\n"
                       "Send to the first output whose name contains NAME, ignoring case."),
        QStringLiteral("NAME"));
    const QCommandLineOption plainOption(
        QStringLiteral("plain"),
        QStringLiteral("追加の操作ボタンなしで、設計どおりの画面を表示する。\n"
                       "Show the window exactly as designed, without the added controls."));
    const QCommandLineOption scaleOption(
        QStringLiteral("scale"),
        QStringLiteral("音階: minyo (民謡音階), miyakobushi (都節音階), ritsu (律音階), ryukyu "
                       "(沖縄音階)。\nThe scale of the grid's rows."),
        QStringLiteral("ID"));
    const QCommandLineOption instrumentOption(
        QStringLiteral("instrument"),
        QStringLiteral("音色: piano, koto (箏), shamisen (三味線), shakuhachi (尺八)。\n"
                       "The instrument that sounds the notes."),
        QStringLiteral("ID"));
    const QCommandLineOption tempoOption(
        QStringLiteral("tempo"),
        QStringLiteral("四分音符の長さ (ミリ秒、%1 から %2)。\nThe length of a quarter note in "
                       "ms, %1 to %2.")
            .arg(kMinQuarterMs)
            .arg(kMaxQuarterMs),
        QStringLiteral("MS"));
    parser.addOption(listOption);
    parser.addOption(outputOption);
    parser.addOption(plainOption);
    parser.addOption(scaleOption);
    parser.addOption(instrumentOption);
    parser.addOption(tempoOption);

    const QString program = QCoreApplication::applicationName();
    if (!parser.parse(arguments)) {
        err << program << ": " << parser.errorText() << " (--help)" << Qt::endl;
        return EndWith(kExitBadUsage);
    }
    if (parser.isSet(helpOption)) {
        out << parser.helpText() << Qt::flush;
        return EndWith(0);
    }
    if (parser.isSet(versionOption)) {
        out << program << ' ' << QCoreApplication::applicationVersion() << Qt::endl;
        return EndWith(0);
    }
    if (parser.isSet(listOption)) {
        for (const QString &name : catalog.names())
            out << name << '\n';
        out << Qt::flush;
        if (!catalog.unreachable().isEmpty()) {
            err << program
                << ": not reachable: " << catalog.unreachable().join(QStringLiteral("; "))
                << Qt::endl;
        }
        return EndWith(0);
    }

    LessonOverrides lesson;
    auto badValue = [&](const QCommandLineOption &option, const QString &value) {
        err << program << ": bad value \"" << value << "\" for --" << option.names().constFirst()
            << " (--help)" << Qt::endl;
        return EndWith(kExitBadUsage);
    };
    if (parser.isSet(scaleOption)) {
        lesson.scale = ScaleIdFromName(parser.value(scaleOption));
        if (!lesson.scale)
            return badValue(scaleOption, parser.value(scaleOption));
    }
    if (parser.isSet(instrumentOption)) {
        lesson.instrument = InstrumentIdFromName(parser.value(instrumentOption));
        if (!lesson.instrument)
            return badValue(instrumentOption, parser.value(instrumentOption));
    }
    if (parser.isSet(tempoOption)) {
        bool isNumber = false;
        const int ms = parser.value(tempoOption).toInt(&isNumber);
        if (!isNumber || !IsValidQuarterMs(ms))
            return badValue(tempoOption, parser.value(tempoOption));
        lesson.quarterMs = ms;
    }

    const QString wanted = parser.value(outputOption);
    std::unique_ptr<MidiOut> output = catalog.create(wanted);
    if (!output) {
        err << program << ": no output's name contains \"" << wanted
            << "\"; --list-outputs shows them all";
        if (!catalog.unreachable().isEmpty())
            err << "; not reachable: " << catalog.unreachable().join(QStringLiteral("; "));
        err << Qt::endl;
        return EndWith(kExitNoSuchOutput);
    }
    return {std::move(output), 0, parser.isSet(plainOption), lesson};
}

}  // namespace onkai
