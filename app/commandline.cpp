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

// Text from the command line is echoed in messages no longer than this many
// characters, so a huge argument does not flood the terminal.
constexpr qsizetype kEchoLimit = 200;

}  // namespace

QString CutForMessage(const QString &text)
{
    if (text.size() <= kEchoLimit)
        return text;
    qsizetype keep = kEchoLimit;
    // Never split a surrogate pair.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QStringLiteral("... (%1 characters)").arg(text.size());
}

namespace {

}  // namespace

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
    parser.addOption(listOption);
    parser.addOption(outputOption);
    parser.addOption(plainOption);

    const QString program = QCoreApplication::applicationName();
    if (!parser.parse(arguments)) {
        err << program << ": " << CutForMessage(parser.errorText()) << " (--help)" << Qt::endl;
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

    const QString wanted = parser.value(outputOption);
    std::unique_ptr<MidiOut> output = catalog.create(wanted);
    if (!output) {
        err << program << ": no output's name contains \"" << CutForMessage(wanted)
            << "\"; --list-outputs shows them all";
        if (!catalog.unreachable().isEmpty())
            err << "; not reachable: " << catalog.unreachable().join(QStringLiteral("; "));
        err << Qt::endl;
        return EndWith(kExitNoSuchOutput);
    }
    return {std::move(output), 0, parser.isSet(plainOption)};
}

}  // namespace onkai
