// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "qteventpump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace onkai {

void QtEventPump::pump(std::chrono::nanoseconds maxBlock)
{
    using namespace std::chrono;
    const auto blockMs = duration_cast<milliseconds>(maxBlock);
    if (blockMs.count() < 1) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // A precise single-shot timer bounds the block: the loop sleeps in the
    // kernel until the next window event or this timer, whichever comes first.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    wake.start(blockMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace onkai
