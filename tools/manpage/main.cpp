// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// Writes onkai's manual page from a template and the program's own option
// table, the one --help lists, so that the page names every option there is:
//   onkai-manpage TEMPLATE OUTPUT
// The template is roff with the page's prose; its lines @SYNOPSIS@, @OPTIONS@
// and @EXIT_STATUS@ are replaced by those sections' bodies and @VERSION@ by
// the program's version. Each option is given in Japanese, then in English,
// as --help gives it. Exits 0, or 1 with a line on stderr when a file cannot
// be read or written or the template lacks a mark.
#include "commandline.h"

#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <map>

using namespace onkai;

namespace {

// `text` as roff running text: backslashes and hyphens escaped, anything
// beyond ASCII as a named Unicode character (so that groff needs no input
// encoding), and a line that would start with a control character guarded.
QString Roff(const QString &text)
{
    QString out;
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\\')
            out += QStringLiteral("\\e");
        else if (c == U'-')
            out += QStringLiteral("\\-");
        else if (c < 0x80)
            out += QChar(char16_t(c));
        else
            out += QStringLiteral("\\[u%1]").arg(
                QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        // Japanese runs have no spaces: a line may break after any of their
        // letters and marks.
        if (c >= 0x3000 && c < 0xFFF0)
            out += QStringLiteral("\\:");
    }
    QStringList lines = out.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
            line.prepend(QStringLiteral("\\&"));
    }
    return lines.join(QLatin1Char('\n'));
}

// "-h, --help" with its value, as roff: ".BI \-\-output " NAME"".
QString OptionHeading(const QCommandLineOption &option)
{
    QStringList names;
    for (const QString &name : option.names())
        names << Roff((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
    const QString joined = names.join(QStringLiteral(", "));
    if (option.valueName().isEmpty())
        return QStringLiteral(".B \"%1\"").arg(joined);
    return QStringLiteral(".BI \"%1\" \" %2\"").arg(joined, Roff(option.valueName()));
}

// A description of --help's form (Japanese, then English on the last line)
// for the page, in the same order: the Japanese as one paragraph, the English
// on a line of its own below it.
QString Description(const QString &help)
{
    const QStringList lines = help.split(QLatin1Char('\n'));
    if (lines.size() < 2)
        return Roff(help);
    return Roff(lines.mid(0, lines.size() - 1).join(QLatin1Char(' '))) + QStringLiteral("\n.br\n") +
           Roff(lines.last());
}

QString Synopsis(const QList<QCommandLineOption> &options, const CommandLineArgument &file)
{
    // No option's name is hyphenated across lines.
    QStringList out{QStringLiteral(".nh"), QStringLiteral(".B onkai")};
    for (const QCommandLineOption &option : options) {
        const QString name = option.names().constLast();
        if (option.valueName().isEmpty())
            out << QStringLiteral(".RB [ \\-\\-%1 ]").arg(Roff(name));
        else
            out << QStringLiteral(".RB [ \\-\\-%1\n.IR %2 ]")
                       .arg(Roff(name), Roff(option.valueName()));
    }
    out << QStringLiteral(".RI %1").arg(Roff(file.syntax)) << QStringLiteral(".hy");
    return out.join(QLatin1Char('\n'));
}

QString Options(const QList<QCommandLineOption> &options, const CommandLineArgument &file)
{
    // Left-adjusted: Japanese text has no spaces to justify by but those
    // around the words within it.
    // Nor hyphenated: a word of a description reads as --help gives it.
    QStringList out{QStringLiteral(".ad l"), QStringLiteral(".nh")};
    // A heading that all but fills the paragraph's indent would have its
    // description follow it after a single space; it starts a line of its own.
    constexpr int kCrowdedHeading = 6;
    for (const QCommandLineOption &option : options) {
        out << QStringLiteral(".TP") << OptionHeading(option);
        const qsizetype width = option.names().join(QStringLiteral(", ")).size() + 2 +
                                (option.valueName().isEmpty() ? 0 : option.valueName().size() + 1);
        if (width == kCrowdedHeading)
            out << QStringLiteral(".br");
        out << Description(option.description());
    }
    out << QStringLiteral(".TP") << QStringLiteral(".I %1").arg(Roff(file.name))
        << Description(file.description) << QStringLiteral(".br") << QStringLiteral(".ad b")
        << QStringLiteral(".hy");
    return out.join(QLatin1Char('\n'));
}

// The exit codes the program ends with and when; codes that coincide are
// described together.
QString ExitStatus()
{
    const std::pair<int, const char *> kMeanings[] = {
        {0,
         "The program ended through its exit button or its window, an option that answers "
         "(--help, --version, --list-outputs) did its work, --export wrote OUT, --export-to "
         "wrote every file, or --link printed the link."},
        {kExitBadUsage,
         "An unknown option, an option without its value or with a value it does not take, "
         "an option that takes a value given twice, options that do not go together "
         "(--export with --export-to, --format without --export-to, --export-to without "
         "--format), more than one FILE with neither --export nor --export-to, or a --site "
         "that is not an http or https URL without a fragment."},
        {kExitNoSuchOutput, "No output's name contains the NAME given to --output."},
        {kExitBadFile,
         "A FILE cannot be opened as a melody file; or --export was given no FILE, several "
         "FILEs with an OUT that is not a .pdf, an OUT whose extension names no form it "
         "writes, an OUT that is one of the FILEs or anything but a regular file, or an OUT "
         "it cannot write; or --export-to was given no FILE or a DIR it cannot write into, "
         "or could not read or write one of its FILEs (it writes the others); or --link was "
         "given no FILE, or no site is known (neither --site nor the setting)."},
    };
    std::map<int, QStringList> byCode;
    for (const auto &[code, meaning] : kMeanings)
        byCode[code] << QString::fromUtf8(meaning);
    // The meanings are full of option names, which a hyphen would break.
    QStringList out{QStringLiteral(".nh")};
    for (const auto &[code, meanings] : byCode)
        out << QStringLiteral(".TP") << QStringLiteral(".B %1").arg(code)
            << Roff(meanings.join(QLatin1Char(' ')));
    out << QStringLiteral(".TP") << QStringLiteral(".BI 128+ N")
        << Roff(
               "Ended by signal N (SIGTERM, SIGINT, SIGHUP or SIGQUIT), after silencing every "
               "sounding note.")
        << QStringLiteral(".hy");
    return out.join(QLatin1Char('\n'));
}

int Fail(const QString &message)
{
    std::fprintf(stderr, "onkai-manpage: %s\n", qPrintable(message));
    return 1;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 3)
        return Fail(QStringLiteral("usage: onkai-manpage TEMPLATE OUTPUT"));
    QFile templateFile(QString::fromLocal8Bit(argv[1]));
    if (!templateFile.open(QIODevice::ReadOnly))
        return Fail(templateFile.fileName() + QStringLiteral(": ") + templateFile.errorString());
    QString page = QString::fromUtf8(templateFile.readAll());

    const QList<QCommandLineOption> options = commandLineOptions();
    const CommandLineArgument file = commandLineFile();
    const std::pair<const char *, QString> kMarks[] = {
        {"@SYNOPSIS@\n", Synopsis(options, file) + QLatin1Char('\n')},
        {"@OPTIONS@\n", Options(options, file) + QLatin1Char('\n')},
        {"@EXIT_STATUS@\n", ExitStatus() + QLatin1Char('\n')},
        {"@VERSION@", QStringLiteral(PROJECT_VERSION)},
    };
    for (const auto &[mark, text] : kMarks) {
        const QString name = QString::fromLatin1(mark);
        if (!page.contains(name))
            return Fail(templateFile.fileName() + QStringLiteral(" has no ") + name.trimmed());
        page.replace(name, text);
    }

    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(page.toUtf8()) < 0 || !out.commit())
        return Fail(out.fileName() + QStringLiteral(": ") + out.errorString());
    return 0;
}
