// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace onkai::test {

// Answers every modal dialog for as long as it lives: a message box with the
// button `reply` (OK unless set; its escape button where it has no such
// button), noting what it showed, and any other dialog through `answer`,
// which accepts it when not given. Polls, so it also finds dialogs opened inside
// nested event loops.
class ModalAnswerer {
public:
    // What a message box showed when it was answered.
    struct Box {
        QString text;
        QString title;
        QMessageBox::Icon icon;
        QStringList buttons;  // the texts of its buttons
    };

    explicit ModalAnswerer(std::function<void(QDialog *)> answer = {}) : answer_(std::move(answer))
    {
        timer_.callOnTimeout([this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                Box seen{box->text(), box->windowTitle(), box->icon(), {}};
                for (QAbstractButton *button : box->buttons())
                    seen.buttons << button->text();
                messages << seen.text;
                boxes << seen;
                if (onMessageBox)
                    onMessageBox(*box);
                QAbstractButton *button = box->button(reply);
                if (!button)
                    button = box->escapeButton();
                if (button)
                    button->click();
                else
                    box->reject();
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
    QList<Box> boxes;      // the same boxes in full
    int dialogs = 0;       // other dialogs answered
    // The button that answers a message box.
    QMessageBox::StandardButton reply = QMessageBox::Ok;
    // Called with each message box as it is found, before it is answered.
    std::function<void(const QMessageBox &)> onMessageBox;

private:
    static constexpr int kPollMs = 10;
    std::function<void(QDialog *)> answer_;
    QTimer timer_;
};

}  // namespace onkai::test
