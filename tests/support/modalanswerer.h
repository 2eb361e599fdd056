#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace onkai::test {

// Answers every modal dialog for as long as it lives: a message box with its
// OK button (noting its text), any other dialog through `answer`, which
// accepts it when not given. Polls, so it also finds dialogs opened inside
// nested event loops.
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(QDialog *)> answer = {}) : answer_(std::move(answer))
    {
        timer_.callOnTimeout([this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                messages << box->text();
                box->button(QMessageBox::Ok)->click();
            } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
                ++dialogs;
                if (answer_)
                    answer_(dialog);
                else
                    dialog->accept();
            }
        });
        timer_.start(kPollMs);
    }

    QStringList messages;  // texts of the message boxes answered, in order
    int dialogs = 0;       // other dialogs answered

private:
    static constexpr int kPollMs = 10;
    std::function<void(QDialog *)> answer_;
    QTimer timer_;
};

}  // namespace onkai::test
