// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "outsideclose.h"

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

namespace onkai {

namespace {

constexpr quint8 kSentEventBit = 0x80;  // set in response_type for events another client sent

}  // namespace

OutsideClose::OutsideClose(QWidget &window) : window_(&window)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

OutsideClose::~OutsideClose()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool OutsideClose::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || !window_)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & ~kSentEventBit) != XCB_DESTROY_NOTIFY)
        return false;
    const auto *destroyed = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
    if (!window_->testAttribute(Qt::WA_WState_Created) ||
        destroyed->window != static_cast<xcb_window_t>(window_->winId()))
        return false;
    // Closed from the loop, not from inside Qt's handling of X events.
    QMetaObject::invokeMethod(
        window_.data(),
        [window = window_] {
            if (window && !window->close())
                giveNewWindow(*window);
        },
        Qt::QueuedConnection);
    return false;
}

void OutsideClose::giveNewWindow(QWidget &window)
{
    // The platform window still holds the X window that is gone: destroying
    // it hides the widget, and showing the widget again makes a new one.
    if (QWindow *handle = window.windowHandle())
        handle->destroy();
    window.hide();
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace onkai
