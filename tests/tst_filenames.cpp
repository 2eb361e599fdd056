// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// File names as the system gives them: any bytes open their file, and a
// message names a file on one line and says what stood in the way.
#include "melodyfile.h"
#include "regularfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace onkai;

namespace {

// Checks file names at two levels. The first tests call decodeFileName, encodeFileName and
// escapedForMessage directly on table rows. The others start the real program through RunInShell
// in a fresh temporary folder, then judge it by exit code, standard error and the exported file.
// The shell is there so that printf can build names that a QString argument might not carry
// unchanged.
constexpr int kToolTimeoutMs = 60'000;
const MelodyFile kMelody{{1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 2}, {}, {}};

// An exitCode of -1 means a timeout, a failed start or a crash; a normal exit on Unix gives 0 to
// 255, so the two can't be confused.
struct Run {
    int exitCode = -1;
    QString err;
};

// Runs `script` with sh in `dir`, $0 being the program; the script can give
// the program names of any bytes (printf), as a shell does.
Run RunInShell(const QString &dir, const QString &script)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/onkai-no-pulse"));
    // Static, so that all runs share one folder, which lasts until the test process ends.
    static QTemporaryDir runtimeDir;  // private to its owner, as a session's
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir);
    // With sh -c, the first argument after the script becomes $0. The scripts start the program
    // with exec, so it replaces the shell: the exit code read below and a kill on timeout are then
    // the program's own.
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), script,
                                         QCoreApplication::applicationDirPath() + "/onkai"});
    Run run;
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        // Reaps the killed child, so that the QProcess isn't destroyed while it still runs.
        process.waitForFinished();
        run.err = QStringLiteral("the program did not run to its end");
        return run;
    }
    // QProcess gives a meaningful exitCode() only after a normal exit, hence the check first.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Takes the path as raw bytes and uses open(2), since QFile would want a QString and encode it
// again. A short write counts as failure.
bool WriteNative(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // close comes first in the condition: with `written` in front, a failed write would skip it
    // and leak the descriptor.
    return ::close(fd) == 0 && written;
}

}  // namespace

class TestFileNames : public QObject {
    Q_OBJECT

private slots:
    void namesRoundTripByteForByte_data();
    void namesRoundTripByteForByte();
    void messagesShowControlCharactersEscaped_data();
    void messagesShowControlCharactersEscaped();
    void nameThatIsNotUtf8OpensFromTheCommandLine();
    void refusalSaysWhatStoodInTheWay_data();
    void refusalSaysWhatStoodInTheWay();
};

void TestFileNames::namesRoundTripByteForByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");  // valid UTF-8: decoded as such
    QTest::newRow("ASCII") << QByteArray("tune.onkai") << true;
    QTest::newRow("Japanese") << QByteArray("旋律.onkai") << true;
    QTest::newRow("four-byte sequence") << QByteArray("\xf0\x9f\x8e\xb5.onkai") << true;
    QTest::newRow("Latin-1 bytes") << QByteArray("caf\xe9-\xff\xfe.onkai") << false;
    // 0xe6 announces three bytes and only two are there; in the next row the z after the cut must
    // survive as itself.
    QTest::newRow("cut sequence") << QByteArray("a\xe6\x97") << false;
    QTest::newRow("cut sequence then ASCII") << QByteArray("a\xe6\x97z") << false;
    // Read loosely, these two bytes give 0x2f, a slash, which would encode back as one byte and
    // split the path.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << false;
    // Would decode to U+D800, half of a UTF-16 pair and no character by itself.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false;
    // Would decode to 0x110000, one past the last code point.
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
    QTest::newRow("lone continuation") << QByteArray("\x80\xbf") << false;
}

void TestFileNames::namesRoundTripByteForByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    const QString name = decodeFileName(bytes);
    QCOMPARE(encodeFileName(name), bytes);
    if (utf8)
        QCOMPARE(name, QString::fromUtf8(bytes));
    else
        QVERIFY(name != QString::fromUtf8(bytes));  // Qt's decoding loses bytes
}

void TestFileNames::messagesShowControlCharactersEscaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "旋律 1.onkai"
                           << "旋律 1.onkai";
    QTest::newRow("newline") << "a\nb.onkai"
                             << "a\\nb.onkai";
    QTest::newRow("tab and return") << "a\tb\r"
                                    << "a\\tb\\r";
    QTest::newRow("escape and delete") << "\x1b[2J\x7f"
                                       << "\\x1b[2J\\x7f";
    // Built from a QChar because a lone 0x9b byte in a literal isn't valid UTF-8.
    QTest::newRow("C1 control") << QString(QChar(0x9b)) << "\\x9b";
    QTest::newRow("byte that is not UTF-8") << decodeFileName("a\xff") << "a\\xff";
}

void TestFileNames::messagesShowControlCharactersEscaped()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(escapedForMessage(text), shown);
}

void TestFileNames::nameThatIsNotUtf8OpensFromTheCommandLine()
{
    QTemporaryDir dir;
    // "旋律" and two bytes of Latin-1, as an old archive would name a file.
    const QByteArray name = "\xe6\x97\x8b\xe5\xbe\x8b-\xe9\xff.onkai";
    // Only the folder's path goes through Qt's encoding; the name is appended as bytes. The octal
    // escapes in the script below must spell the same bytes, e.g. \351\377 for \xe9\xff.
    QVERIFY(WriteNative(QFile::encodeName(dir.path()) + '/' + name,
                        toQByteArray(melodyBytes(kMelody))));
    const Run run = RunInShell(
        dir.path(),
        QStringLiteral(
            R"sh(exec "$0" --export out.mid "$(printf '\346\227\213\345\276\213-\351\377.onkai')")sh"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QFile out(dir.filePath(QStringLiteral("out.mid")));
    QVERIFY(out.open(QIODevice::ReadOnly));
    QVERIFY(out.readAll().startsWith("MThd"));
}

void TestFileNames::refusalSaysWhatStoodInTheWay_data()
{
    QTest::addColumn<QString>("setUp");  // shell commands run first in a folder of the test's own
    QTest::addColumn<QString>("file");   // shell words for the file to open
    QTest::addColumn<QString>("said");   // what the one line says after the name
    QTest::newRow("nothing there") << ""
                                   << "none.onkai"
                                   << "ファイルが見つかりません";
    QTest::newRow("a loop of links") << "ln -s b.onkai a.onkai && ln -s a.onkai b.onkai"
                                     << "a.onkai"
                                     << "ELOOP";
    // printf repeats its format for each argument and %.0s prints none of it: 2100 times "x/" plus
    // "a.onkai" is 4207 bytes, with each component short.
    QTest::newRow("a path over 4096 bytes") << ""
                                            << "\"$(printf 'x/%.0s' $(seq 2100))a.onkai\""
                                            << "ENAMETOOLONG";
    // 300 + 6 = 306 bytes: too long for one component, far below the path limit.
    QTest::newRow("a name over 255 bytes") << ""
                                           << "\"$(printf 'n%.0s' $(seq 300)).onkai\""
                                           << "ENAMETOOLONG";
    // The doubled backslash leaves \n for the shell's printf, which turns it into a real newline.
    QTest::newRow("a newline in the name") << ""
                                           << "\"$(printf 'new\\nline.onkai')\""
                                           << "ファイルが見つかりません";
}

void TestFileNames::refusalSaysWhatStoodInTheWay()
{
    QFETCH(QString, setUp);
    QFETCH(QString, file);
    QFETCH(QString, said);
    QTemporaryDir dir;
    // An empty setUp must not leave a leading &&, a syntax error in sh.
    const QString script = (setUp.isEmpty() ? QString() : setUp + QStringLiteral(" && ")) +
                           QStringLiteral(R"sh(exec "$0" --export out.mid %1)sh").arg(file);
    const Run run = RunInShell(dir.path(), script);
    QCOMPARE(run.exitCode, 2);
    // One line, naming the file with its control characters escaped, and why
    // in Japanese before the English.
    QVERIFY2(QRegularExpression(QStringLiteral("\\Aonkai: [^\n]*%1[^\n]* / cannot open [^\n]+\n\\z")
                                    .arg(QRegularExpression::escape(said)))
                 .match(run.err)
                 .hasMatch(),
             qPrintable(run.err));
    // Looks for a backslash and an n in the shell words, which only the newline row has.
    if (file.contains(QLatin1String("\\n")))
        QVERIFY2(run.err.contains(QLatin1String("new\\nline.onkai")), qPrintable(run.err));
    // A file that exists or can't be looked up must not be reported as missing too.
    if (said != QStringLiteral("ファイルが見つかりません"))
        QVERIFY2(!run.err.contains(QStringLiteral("見つかりません")), qPrintable(run.err));
}

QTEST_MAIN(TestFileNames)
#include "tst_filenames.moc"
