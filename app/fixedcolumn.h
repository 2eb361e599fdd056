// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "formscaler.h"

#include <QTextEdit>

namespace onkai {

// A disabled, several-line text box whose lines are each centred. It keeps
// its text exactly as given (CR LF line ends included) and takes no focus,
// typing or clicks. Its disabled text and border are drawn dark enough to
// read against its back colour.
class FixedColumn : public QTextEdit, public ScaledContent {
    Q_OBJECT

public:
    FixedColumn(const QString &text, QWidget *parent = nullptr);

    const QString &storedText() const { return text_; }

    // Lays every line out exactly px high, as the design's line spacing is.
    void setLineHeight(int px);

    // Lines keep their share of the box: px scaled, rounded.
    void setContentScale(qreal scale) override;

private:
    void applyLineHeight(int px);

    QString text_;
    int lineHeight_ = 0;  // design px; 0 leaves the font's own spacing
};

}  // namespace onkai
