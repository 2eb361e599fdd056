// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "outsideclose.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

namespace onkai {

namespace {

constexpr quint8 kSentEventBit = 0x80;  // set in response_type for events another client sent

// Tells the window system that `box` now belongs to `owner`'s new X window:
// Qt names a box's owner only when it is first shown, and the window it
// named is gone.
void pointAtNewOwner(QWidget &box, QWidget &owner)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    const auto ownerId = static_cast<xcb_window_t>(owner.winId());
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(box.winId()), XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &ownerId);
    xcb_flush(x11->connection());
}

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
            if (!window)
                return;
            // A modal box is open (a question waits for its answer, or a
            // file dialog or a message): closing now would ask a second
            // question on top of it, or find the window already closing.
            // The window comes back under the box, which keeps the answer.
            if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != window) {
                giveNewWindow(*window);
                return;
            }
            if (!window->close())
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
    // What was open over the window (a question, a dialog, a message) stays
    // open, and comes back in front of it.
    QWindow *owner = window.windowHandle();
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top == &window || !top->isVisible() || !top->windowHandle())
            continue;
        if (top->windowHandle()->transientParent() == owner)
            pointAtNewOwner(*top, window);
        top->raise();
    }
    if (QWidget *modal = QApplication::activeModalWidget())
        modal->activateWindow();
}

}  // namespace onkai
