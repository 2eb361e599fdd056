// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The manual page made at build time: it renders without a warning and names
// every option of the table --help lists, with its value, and the melody file.
#include "commandline.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace onkai;

namespace {

constexpr int kRenderTimeoutMs = 30'000;

// The page under test: the build's own, or another named by ONKAI_MANPAGE_FILE
// (an installed one, say).
QString PagePath()
{
    const QString other = qEnvironmentVariable("ONKAI_MANPAGE_FILE");
    return other.isEmpty() ? QStringLiteral(ONKAI_MANPAGE) : other;
}

struct Rendered {
    bool ran = false;
    QString text;
    QString warnings;
};

// The page as groff's man macros set it in UTF-8 text, with every warning on.
Rendered Render(const QString &path)
{
    QProcess groff;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MANWIDTH", "80");
    groff.setProcessEnvironment(env);
    groff.start(QStringLiteral("groff"), {"-man", "-Tutf8", "-ww", "-P", "-cbou", path});
    Rendered out;
    out.ran = groff.waitForFinished(kRenderTimeoutMs) &&
              groff.exitStatus() == QProcess::NormalExit && groff.exitCode() == 0;
    out.text = QString::fromUtf8(groff.readAllStandardOutput());
    out.warnings = QString::fromUtf8(groff.readAllStandardError());
    return out;
}

// The text of section `name` (from its heading to the next one).
QString Section(const QString &page, const QString &name)
{
    const QRegularExpression section(
        QStringLiteral("^%1\\n(.*?)(?=^\\S|\\z)").arg(name),
        QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
    return section.match(page).captured(1);
}

}  // namespace

class TestManpage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void rendersWithoutWarnings();
    void namesEveryOptionOfTheTable_data();
    void namesEveryOptionOfTheTable();
    void exitStatusHasEveryCode();

private:
    Rendered page_;
};

void TestManpage::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("groff")).isEmpty())
        QSKIP("groff is not installed");
    QVERIFY2(QFile::exists(PagePath()), qPrintable(PagePath()));
    page_ = Render(PagePath());
    QVERIFY2(page_.ran, qPrintable(page_.warnings));
}

void TestManpage::rendersWithoutWarnings()
{
    QCOMPARE(page_.warnings, QString());
    QVERIFY2(!page_.text.contains(QLatin1Char('@')), "a template mark is left in the page");
}

void TestManpage::namesEveryOptionOfTheTable_data()
{
    QTest::addColumn<QString>("heading");  // the entry's first line, as set
    QTest::addColumn<QString>("description");
    for (const QCommandLineOption &option : commandLineOptions()) {
        QStringList names;
        for (const QString &name : option.names())
            names << (name.size() == 1 ? "-" : "--") + name;
        QString heading = names.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            heading += ' ' + option.valueName();
        QTest::newRow(qPrintable(heading)) << heading << option.description();
    }
    const CommandLineArgument file = commandLineFile();
    QTest::newRow(qPrintable(file.name)) << file.name << file.description;
}

void TestManpage::namesEveryOptionOfTheTable()
{
    QFETCH(QString, heading);
    QFETCH(QString, description);
    const QString options = Section(page_.text, QStringLiteral("OPTIONS"));
    QVERIFY2(QRegularExpression("^       " + QRegularExpression::escape(heading) + "(\\n|  )",
                                QRegularExpression::MultilineOption)
                 .match(options)
                 .hasMatch(),
             qPrintable(options));
    // Its English line, as --help has it, words wrapped anywhere.
    QString english = QRegularExpression::escape(description.section('\n', -1).simplified());
    english.replace(QStringLiteral("\\ "), QStringLiteral("\\s+"));
    QVERIFY2(QRegularExpression(english).match(options).hasMatch(), qPrintable(description));
    // And the synopsis names it.
    const QString synopsis = Section(page_.text, QStringLiteral("SYNOPSIS"));
    const QString longest = heading.section(QStringLiteral(", "), -1).section(' ', 0, 0);
    QVERIFY2(synopsis.contains(longest), qPrintable(synopsis));
}

void TestManpage::exitStatusHasEveryCode()
{
    const QString status = Section(page_.text, QStringLiteral("EXIT STATUS"));
    for (int code : {0, kExitBadUsage, kExitNoSuchOutput, kExitBadFile}) {
        QVERIFY2(QRegularExpression(QStringLiteral("^       %1 ").arg(code),
                                    QRegularExpression::MultilineOption)
                     .match(status)
                     .hasMatch(),
                 qPrintable(QString::number(code) + '\n' + status));
    }
}

QTEST_GUILESS_MAIN(TestManpage)
#include "tst_manpage.moc"
