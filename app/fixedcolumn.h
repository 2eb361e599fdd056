#pragma once

#include <QTextEdit>

namespace onkai {

// A disabled, several-line text box whose lines are each centred. It keeps
// its text exactly as given (CR LF line ends included) and takes no focus,
// typing or clicks.
class FixedColumn : public QTextEdit {
    Q_OBJECT

public:
    FixedColumn(const QString &text, QWidget *parent = nullptr);

    const QString &storedText() const { return text_; }

    // Lays every line out exactly px high, as the design's line spacing is.
    void setLineHeight(int px);

private:
    QString text_;
};

}  // namespace onkai
