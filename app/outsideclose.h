// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>

class QWidget;

namespace onkai {

// Closes `window` as its title bar's close button would when another program
// destroys its X window (`xdotool windowclose`, a session manager): Qt itself
// only forgets the window then, and the process would go on with none. On
// other window systems it does nothing. Installed on the application for as
// long as it exists; made on the window thread.
class OutsideClose final : public QAbstractNativeEventFilter {
public:
    explicit OutsideClose(QWidget &window);
    ~OutsideClose() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    QPointer<QWidget> window_;
};

}  // namespace onkai
