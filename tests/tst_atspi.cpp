// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The window as a screen reader meets it: over the real accessibility bus
// (AT-SPI, on a D-Bus session of the test's own), a client in another
// process finds every grid button by its name and presses one.
#include "formfixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <sys/prctl.h>
#include <sys/types.h>

using namespace onkai;
using namespace onkai::test;

namespace {

constexpr const char *kPython = "/usr/bin/python3";  // where Debian's pyatspi is

// A D-Bus session bus of the test's own, started before the application so
// that Qt's accessibility bridge finds it; the accessibility bus is then
// started on demand by D-Bus activation. Stopped on destruction.
struct SessionBus {
    pid_t pid = 0;
    QByteArray address;
    QString error;

    SessionBus()
    {
        FILE *out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>&1", "r");
        if (!out) {
            error = QStringLiteral("cannot run dbus-daemon");
            return;
        }
        char line[512];
        if (std::fgets(line, sizeof line, out))
            address = QByteArray(line).trimmed();
        if (std::fgets(line, sizeof line, out))
            pid = pid_t(QByteArray(line).trimmed().toLong());
        pclose(out);
        if (!address.startsWith("unix:") || pid <= 0)
            error = QStringLiteral("dbus-daemon did not start: ") + QString::fromLocal8Bit(address);
    }
    ~SessionBus()
    {
        if (pid > 0)
            kill(pid, SIGTERM);
    }
};

SessionBus *bus = nullptr;

}  // namespace

class TestAtSpi : public QObject {
    Q_OBJECT

private slots:
    void screenReaderFindsAndPressesGridButtons();
};

void TestAtSpi::screenReaderFindsAndPressesGridButtons()
{
    if (qEnvironmentVariableIsSet("ONKAI_NO_XVFB"))
        QSKIP("no X server: Xvfb is not installed");
    if (!bus->error.isEmpty())
        QSKIP(qPrintable(bus->error));
    {
        QProcess probe;
        probe.start(QString::fromLatin1(kPython),
                    {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
        if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
            QSKIP("python3-pyatspi is not installed (tools/install-deps.sh installs it)");
    }

    FormFixture f;
    f.window.Load();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));

    const QString pressed = Form1::gridButtonName(20, false);
    QProcess reader;
    reader.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    reader.start(QString::fromLatin1(kPython),
                 {QStringLiteral(ONKAI_SOURCE_DIR "/tests/atspi_grid.py"),
                  QCoreApplication::applicationName(), pressed});
    QVERIFY(reader.waitForStarted());
    // This process answers the reader's calls from its event loop meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(reader.state() == QProcess::NotRunning, 120000);
    const QString out = QString::fromUtf8(reader.readAllStandardOutput());
    QVERIFY2(reader.exitCode() == 0,
             qPrintable(QString::fromUtf8(reader.readAllStandardError()) + out));

    QStringList names;
    QString after;
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QStringLiteral("button\t")))
            names.append(line.section('\t', 1));
        else if (line.startsWith(QStringLiteral("after\t")))
            after = line.section('\t', 1);
        else
            qInfo("%s", qPrintable(line));
    }
    for (int index = 0; index < kGridButtonCount; ++index)
        QVERIFY2(names.count(Form1::gridButtonName(index, false)) == 1,
                 qPrintable(Form1::gridButtonName(index, false)));
    for (const QString &name : {QStringLiteral("２小節再生"), QStringLiteral("４小節再生"),
                                QStringLiteral("初期画面"), QStringLiteral("終了")})
        QVERIFY2(names.contains(name), qPrintable(name));

    // The press was a pick of button 20, sounded and heard on the bus too.
    QCOMPARE(f.window.model().SlotChoice[3], 3);
    QCOMPARE(f.window.model().ButtonOn[20], 1);
    QCOMPARE(qsizetype(f.out.messages().size()), 2);
    QCOMPARE(after, Form1::gridButtonName(20, true));
}

int main(int argc, char *argv[])
{
    SessionBus session;
    bus = &session;
    if (session.error.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", session.address);
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    TestAtSpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_atspi.moc"
