#include "form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

namespace onkai {

const QString Form1::kNoOutputMessage =
    QStringLiteral("ご使用の環境では、MIDI音源を使用できません。");

namespace {

// Ends the process where it stands: no handler suspended in a wait resumes,
// and nothing is torn down that could still send a message.
[[noreturn]] void EndProcessNow()
{
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace

Form1::Form1(Form1Deps deps, QWidget *parent) : QWidget(parent), deps_(std::move(deps))
{
    Q_ASSERT(deps_.sound);
    if (!deps_.beep)
        deps_.beep = [] { QApplication::beep(); };
    if (!deps_.endProgram)
        deps_.endProgram = [] { EndProcessNow(); };

    setWindowTitle(QStringLiteral("日本の音楽　by Veltan"));
    command5_ = new QPushButton(QStringLiteral("終了"), this);
    command5_->setObjectName(QStringLiteral("Command5"));
    command5_->setGeometry(1328, 16, 81, 57);
    connect(command5_, &QPushButton::clicked, this, &Form1::Command5_Click);
    resize(1424, 921);
}

Form1::~Form1() = default;

void Form1::Load()
{
    Module1 &sound = *deps_.sound;
    // An output that is counted but will not open is reported like a missing
    // one, so the pupil knows why nothing sounds.
    if (sound.CountOutputs() == 0 || !sound.OpenDefault()) {
        deps_.beep();
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(),
                        kNoOutputMessage, QMessageBox::Ok);
        box.exec();
        return;
    }
    ClearChoices(model_);
    FillPitchOffsets(model_);
}

void Form1::Command5_Click()
{
    deps_.sound->CloseOutput();
    deps_.endProgram();
}

void Form1::closeEvent(QCloseEvent *event)
{
    Command5_Click();
    event->accept();
}

}  // namespace onkai
