#pragma once

#include "melodymodel.h"
#include "module1.h"

#include <QWidget>

#include <functional>

class QPushButton;

namespace onkai {

// What the window is built with; main() or a test supplies each piece.
struct Form1Deps {
    Module1 *sound = nullptr;  // required; borrowed, outlives the window
    QString pictureDir;        // folder holding the grid's run-time pictures
    std::function<void()> beep;        // default: the desktop's beep
    std::function<void()> endProgram;  // default: end the process at once
};

// The program's only window: its controls, start-up and exit.
class Form1 : public QWidget {
    Q_OBJECT

public:
    explicit Form1(Form1Deps deps, QWidget *parent = nullptr);
    ~Form1() override;

    // Start-up, run once before the window is first shown: finds and opens
    // the sound output and fills the melody model. Without an output it
    // beeps, shows a modal message and carries on silent.
    void Load();

    // The exit button: closes the output, silencing what still sounds, and
    // ends the program at once, also from inside a nested wait.
    void Command5_Click();

    MelodyModel &model() { return model_; }
    QPushButton *Command5() const { return command5_; }

    static const QString kNoOutputMessage;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Form1Deps deps_;
    MelodyModel model_;
    QPushButton *command5_ = nullptr;
};

}  // namespace onkai
