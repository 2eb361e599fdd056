// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

// An X server of a test's own, on a display number it picks itself, so that
// the test can choose its screen and take it away; and xdotool on it.
#include "childprocess.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <utility>

namespace onkai::test {

class XServer {
public:
    ~XServer() { stop(); }

    bool start(QString *why, QSize size = QSize(1600, 1000))
    {
        process_.setProgram(QStringLiteral("Xvfb"));
        process_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                               QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        DieWithTest(process_);
        process_.start();
        QElapsedTimer waited;
        waited.start();
        QByteArray out;
        while (!out.contains('\n') && waited.elapsed() < kServerStartMs &&
               process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(200);
            out += process_.readAllStandardOutput();
        }
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (!ok) {
            *why = QStringLiteral("Xvfb did not start: ") +
                   QString::fromLocal8Bit(process_.readAllStandardError());
            return false;
        }
        display_ = QStringLiteral(":%1").arg(number);
        return true;
    }

    void stop() { StopServer(process_); }

    const QString &display() const { return display_; }

private:
    QProcess process_;
    QString display_;
};

// Runs xdotool on display; true when it ended well within `timeoutMs`. A
// search with --sync waits for its window, so the time allowed is generous.
inline bool Xdotool(const QString &display, const QStringList &arguments, QString *out = nullptr,
                    int timeoutMs = 2 * kServerStartMs)
{
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    xdotool.setProcessEnvironment(env);
    DieWithTest(xdotool);
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForFinished(timeoutMs)) {
        xdotool.kill();
        xdotool.waitForFinished();
        return false;
    }
    if (out)
        *out = QString::fromLocal8Bit(xdotool.readAllStandardOutput());
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

// The mapped windows on `display` of the process `pid` whose title names the
// program ("Veltan"), each with its place and size on the screen.
inline QList<std::pair<QString, QRect>> WindowsOf(const QString &display, qint64 pid)
{
    QString found;
    if (!Xdotool(display,
                 {QStringLiteral("search"), QStringLiteral("--all"),
                  QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
                  QStringLiteral("--name"), QStringLiteral("Veltan")},
                 &found))
        return {};
    QList<std::pair<QString, QRect>> windows;
    for (const QString &id : found.split(u'\n', Qt::SkipEmptyParts)) {
        QString shell;
        if (!Xdotool(display, {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id},
                     &shell))
            continue;
        QMap<QString, int> values;
        for (const QString &line : shell.split(u'\n', Qt::SkipEmptyParts))
            values[line.section(u'=', 0, 0)] = line.section(u'=', 1).toInt();
        windows.append(
            {id, QRect(values[QStringLiteral("X")], values[QStringLiteral("Y")],
                       values[QStringLiteral("WIDTH")], values[QStringLiteral("HEIGHT")])});
    }
    return windows;
}

inline QString TitleOf(const QString &display, const QString &id)
{
    QString title;
    Xdotool(display, {QStringLiteral("getwindowname"), id}, &title);
    return title.trimmed();
}

inline bool ClickAt(const QString &display, const QPoint &at)
{
    return Xdotool(display,
                   {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

}  // namespace onkai::test
