// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>

class QWidget;

namespace onkai {

// Closes `window` as its title bar's close button would when another program
// destroys its X window (`xdotool windowclose`, a session manager): Qt itself
// only forgets the window then, and the process would go on with none. When
// the window refuses that close (its user answered キャンセル to a question
// about unsaved work), it is shown again, as it was, in a new X window. While
// a modal box is open over the window (a question waiting for its answer),
// the window is not closed but shown again at once, under that box, which
// comes back in front of it. On other window systems it does nothing. Installed on the application
// for as long as it exists; made on the window thread.
class OutsideClose final : public QAbstractNativeEventFilter {
public:
    explicit OutsideClose(QWidget &window);
    ~OutsideClose() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // Shows `window` again in a new X window of its own, as it was: for a
    // close that the window refused after its X window was destroyed. The
    // application's other visible windows (its boxes and dialogs) are raised
    // over it, and those that belonged to the window's old X window are
    // given to the new one.
    static void giveNewWindow(QWidget &window);

private:
    QPointer<QWidget> window_;
};

}  // namespace onkai
