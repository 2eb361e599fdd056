// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "form1.h"

#include "builtinpictures.h"
#include "drawscore.h"
#include "facebutton.h"
#include "filecontrols.h"
#include "fixedcolumn.h"
#include "formscaler.h"
#include "keyboardcontrol.h"
#include "layout.h"
#include "lessoncontrols.h"
#include "midimessage.h"
#include "phrase.h"
#include "picturebox.h"
#include "pupilbox.h"
#include "qtgeometry.h"
#include "staffcanvas.h"
#include "staffmirror.h"

#include <QApplication>
#include <QCloseEvent>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace onkai {

namespace {

// What the pupil is told when no output can sound.
constexpr char kNoOutputMessage[] = "ご使用の環境では、MIDI音源を使用できません。";

// Ends the process where it stands: no handler suspended in a wait resumes,
// and nothing is torn down that could still send a message.
[[noreturn]] void endProcessNow()
{
    std::fflush(nullptr);
    std::_Exit(0);
}

QFont designFont(bool gothic, int pixelSize)
{
    QFont font(QString::fromUtf16(gothic ? layout::kGothicFace : layout::kMinchoFace));
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

QLabel *makeLabel(QWidget *window, const layout::LabelLayout &entry)
{
    auto *label = new QLabel(QString::fromUtf8(entry.text), window);
    label->setObjectName(QString::fromLatin1(entry.name));
    label->setFont(designFont(entry.gothic, entry.pixelSize));
    label->setAutoFillBackground(false);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFocusPolicy(Qt::NoFocus);
    if (!entry.colour.system) {
        QPalette text = label->palette();
        text.setColor(QPalette::WindowText, toQColor(entry.colour));
        label->setPalette(text);
    }
    label->move(toQPoint(entry.topLeft));
    label->adjustSize();  // the label takes the size of its text
    return label;
}

FaceButton *makeButton(QWidget *window, const layout::ButtonLayout &entry)
{
    auto *button = new FaceButton(window);
    button->setObjectName(QString::fromLatin1(entry.name));
    button->setGeometry(toQRect(entry.geometry));
    button->setFaceColour(toQColor(entry.face));
    if (entry.caption) {
        button->setText(QString::fromUtf8(entry.caption));
        button->setFont(designFont(true, layout::kCaptionPixelSize));
    }
    return button;
}

// Column `index` of the Text1 or Text2 array (`name`), its left edge at `x`.
FixedColumn *makeColumn(QWidget *window, const char16_t *text, const char *name, size_t index,
                        int x)
{
    auto *column = new FixedColumn(QString::fromUtf16(text), window);
    column->setObjectName(QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index));
    column->setFont(designFont(true, layout::kFixedColumnPixelSize));
    column->setLineHeight(layout::kFixedColumnPixelSize);
    QPalette back = column->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        back.setColor(group, QPalette::Base, toQColor(layout::kFixedColumnBack));
    column->setPalette(back);
    column->setGeometry(
        QRect(QPoint(x, layout::kFixedColumnTop), toQSize(layout::kFixedColumnSize)));
    return column;
}

// A built-in picture at the window's device pixel ratio, and its double-size
// version that the button draws from when enlarged. As designed (--plain) the
// window is never enlarged, so the double-size versions are not decoded at
// all and stay null.
struct ButtonPictures {
    QPixmap picture;
    QPixmap sharper;
};

ButtonPictures playPictures(qreal dpr, bool plain)
{
    return {QPixmap::fromImage(playPicture(dpr)),
            plain ? QPixmap() : QPixmap::fromImage(playPicture(2))};
}

std::array<ButtonPictures, kRowCount> builtInRowPictures(qreal dpr, bool plain)
{
    std::array<ButtonPictures, kRowCount> rows;
    for (int row = 0; row < kRowCount; ++row) {
        rows.at(static_cast<size_t>(row)) = {
            QPixmap::fromImage(rowPicture(row, dpr)),
            plain ? QPixmap() : QPixmap::fromImage(rowPicture(row, 2))};
    }
    return rows;
}

// Grid button `index` at its slot's column and its row's height, showing its
// row's normal picture.
FaceButton *makeGridButton(QWidget *window, int index, const ButtonPictures &pictures)
{
    const auto slot = static_cast<size_t>(slotOfIndex(index));
    const auto row = static_cast<size_t>(rowOfIndex(index));
    auto *button = new FaceButton(window);
    button->setObjectName(QStringLiteral("Command4(%1)").arg(index));
    button->setGeometry(layout::kSlotX.at(slot), layout::kRowY.at(row), layout::kSlotWidth.at(slot),
                        layout::kRowHeight);
    button->setPicture(pictures.picture, pictures.sharper);
    return button;
}

}  // namespace

Form1::Form1(Form1Deps deps, QWidget *parent)
    : QWidget(parent),
      deps_(std::move(deps)),
      pictures_([this](int row, bool chosen) { return picturePath(row, chosen); }),
      clicks_(this)
{
    Q_ASSERT(deps_.sound);
    if (!deps_.beep)
        deps_.beep = [] { QApplication::beep(); };
    if (!deps_.endProgram)
        deps_.endProgram = [] { endProcessNow(); };

    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(layout::kWindowTitle));
    // Read as the PNG it is: left to find out what the file holds, Qt would
    // load every image format plugin to ask each.
    QImageReader icon(QStringLiteral(":/pictures/icon.png"), "png");
    icon.setAutoDetectImageFormat(false);
    setWindowIcon(QIcon(QPixmap::fromImage(icon.read())));
    QPalette back = palette();
    back.setColor(QPalette::Window, toQColor(layout::kBackColour));
    setPalette(back);
    setAutoFillBackground(true);

    canvas_ = std::make_unique<StaffCanvas>(staffPicture(devicePixelRatioF()));
    mirror_ = std::make_unique<StaffMirror>(*canvas_);
    lesson_ = std::make_unique<Lesson>(model_, *deps_.sound, static_cast<LessonView &>(*this));
    buildControls();
    setTabOrder();
    files_ = new FileControls(*this, static_cast<MelodyView &>(*this), deps_.plain);
    names_.setDevice(deps_.pupil);
    if (!deps_.plain) {
        connect(addPupilButton(*this), &QPushButton::clicked, this, &Form1::askPupil);
        controls_ = std::make_unique<LessonControls>(this, picture1_);
        controls_->chosen = [this](const LessonOptions &options) {
            setLessonOptions(options);
            if (deps_.optionsChosen)
                deps_.optionsChosen(options);
        };
    }
    applyLessonOptions(deps_.options, true);
    setGeometry(toQRect(layout::kClientArea));
    new KeyboardControl(static_cast<KeyboardView &>(*this), !deps_.plain, this);
    if (!deps_.plain) {
        auto *undoKey = new QShortcut(QKeySequence::Undo, this);
        connect(undoKey, &QShortcut::activated, this, &Form1::undo);
        // Takes every control built here, added ones included, as the design
        // when the window is first laid out.
        auto *scaler = new FormScaler(this, toQSize(layout::kClientArea.size()));
        scaler->fitToScreen(toQRect(layout::kClientArea));
    }
}

Form1::~Form1()
{
    deps_.sound->onSoundLost({});
}

void Form1::buildControls()
{
    // Each picture is decoded once and shared by the buttons that show it.
    const ButtonPictures play = playPictures(devicePixelRatioF(), deps_.plain);
    makeLabel(this, layout::kLabel1);
    command2_ = makeButton(this, layout::kCommand2);
    command2_->setPicture(play.picture, play.sharper);
    const QLabel *label2 = makeLabel(this, layout::kLabel2);
    command3_ = makeButton(this, layout::kCommand3);
    command3_->setPicture(play.picture, play.sharper);
    const QLabel *label3 = makeLabel(this, layout::kLabel3);
    // The play buttons show only a picture; their labels say what they do.
    command2_->setAccessibleName(label2->text());
    command3_->setAccessibleName(label3->text());
    command1_ = makeButton(this, layout::kCommand1);
    command5_ = makeButton(this, layout::kCommand5);
    buildPicture1();
    for (size_t i = 0; i < layout::kText1X.size(); ++i)
        makeColumn(this, layout::kText1Text, "Text1", i, layout::kText1X[i]);
    for (size_t i = 0; i < layout::kText2X.size(); ++i)
        makeColumn(this, layout::kText2Text, "Text2", i, layout::kText2X[i]);
    buildGrid();
    connectClicks();
}

void Form1::buildPicture1()
{
    picture1_ = new PictureBox(this);
    picture1_->setObjectName(QStringLiteral("Picture1"));
    picture1_->setGeometry(toQRect(layout::kPicture1));
    picture1_->setSource(&canvas_->image());
    picture1_->setMirror(mirror_.get());
    canvas_->setChangedHandler([box = picture1_] { box->update(); });
    mirror_->setChangedHandler([box = picture1_] { box->update(); });
}

void Form1::buildGrid()
{
    const std::array<ButtonPictures, kRowCount> rows =
        builtInRowPictures(devicePixelRatioF(), deps_.plain);
    for (int index = 0; index < kGridButtonCount; ++index) {
        FaceButton *button =
            makeGridButton(this, index, rows.at(static_cast<size_t>(rowOfIndex(index))));
        button->setAccessibleName(gridButtonName(index, false));
        command4_[static_cast<size_t>(index)] = button;
    }
}

void Form1::connectClicks()
{
    for (int index = 0; index < kGridButtonCount; ++index) {
        connect(command4_[static_cast<size_t>(index)], &FaceButton::clicked, this,
                [this, index] { queueGridClick(index); });
    }
    connect(command1_, &FaceButton::clicked, this, [this] { queueClick(&Form1::Command1_Click); });
    connect(command2_, &FaceButton::clicked, this, [this] { queueClick(&Form1::Command2_Click); });
    connect(command3_, &FaceButton::clicked, this, [this] { queueClick(&Form1::Command3_Click); });
    // The exit button never waits: it ends the program at once, queued clicks
    // and all.
    connect(command5_, &FaceButton::clicked, this, &Form1::Command5_Click);
}

void Form1::queueClick(void (Form1::*handler)())
{
    clicks_.click([this, handler] { (this->*handler)(); });
}

void Form1::queueGridClick(int index)
{
    clicks_.click([this, index] { Command4_Click(static_cast<qint16>(index)); });
}

void Form1::setTabOrder()
{
    // Labels and the disabled columns hold tab positions but never focus, so
    // the chain runs through the controls that take it, in stored order.
    QList<QWidget *> chain{picture1_, command1_, command2_, command3_};
    for (FaceButton *button : command4_)
        chain.append(button);
    chain.append(command5_);
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
    picture1_->setFocus();
}

void Form1::Load()
{
    Module1 &sound = *deps_.sound;
    // An output that is counted but will not open is reported like a missing
    // one, so the pupil knows why nothing sounds.
    if (sound.countOutputs() == 0 || !sound.openDefault()) {
        sayThereIsNoSound();
        return;
    }
    // Said on the window's thread; a message posted to a window that has
    // gone is dropped with it.
    sound.onSoundLost([this] {
        QMetaObject::invokeMethod(this, &Form1::sayThereIsNoSound, Qt::QueuedConnection);
    });
    clearChoices(model_);
    fillPitchOffsets(model_, lesson_->options().scale);
}

void Form1::sayThereIsNoSound()
{
    deps_.beep();
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(layout::kWindowTitle),
                    QString::fromUtf8(kNoOutputMessage), QMessageBox::Ok);
    box.exec();
}

void Form1::setLessonOptions(const LessonOptions &options)
{
    applyLessonOptions(options, false);
    files_->melodyChanged();
}

void Form1::applyLessonOptions(const LessonOptions &options, bool atStart)
{
    const ScaleId scaleBefore = lesson_->options().scale;
    lesson_->applyOptions(options, atStart);
    const LessonOptions &now = lesson_->options();
    if (controls_)
        controls_->show(now);
    if (atStart ? now.scale == ScaleId::Minyo : now.scale == scaleBefore)
        return;
    showPendingPictures();
    if (!atStart)
        DrawScore();
}

void Form1::Command1_Click()
{
    const std::array<int, kSlotCount> before = model_.SlotChoice;
    lesson_->reset();
    showPendingPictures();
    edited(before);
}

void Form1::Command2_Click()
{
    lesson_->playPhrase(kTwoBarSteps);
}

void Form1::Command3_Click()
{
    lesson_->playPhrase(kFourBarSteps);
}

void Form1::Command4_Click(qint16 index)
{
    // Taken before the pick's note: a handler nested in it sees the slots
    // as they were too.
    const std::array<int, kSlotCount> before = model_.SlotChoice;
    lesson_->gridClick(index);
    showPendingPictures();
    edited(before);
}

void Form1::Command5_Click()
{
    if (!mayEnd())
        return;
    deps_.sound->closeOutput();
    deps_.endProgram();
}

void Form1::closeEvent(QCloseEvent *event)
{
    if (!mayEnd()) {
        event->ignore();
        return;
    }
    deps_.sound->closeOutput();
    deps_.endProgram();
    event->accept();
}

bool Form1::mayEnd()
{
    // A question is open (this is a close from inside its wait): it is
    // answered first, and no second one is asked.
    if (files_->asking())
        return false;
    if (!files_->isModified())
        return true;
    // Asked from inside a note (a playback's, say), the question would hold
    // that note for as long as it is open: what sounds is silenced first.
    const std::bitset<128> sounding = deps_.sound->soundingKeys();
    for (int key = 0; key < static_cast<int>(sounding.size()); ++key) {
        if (sounding.test(static_cast<size_t>(key)))
            deps_.sound->endNote(key - kBaseKey);
    }
    return files_->mayDiscard();
}

void Form1::edited(const std::array<int, kSlotCount> &before)
{
    if (deps_.plain)
        return;
    undoSteps_.edited(before, model_.SlotChoice);
    files_->melodyChanged();
}

bool Form1::undo()
{
    const std::optional<UndoSteps::Slots> previous = undoSteps_.takeBack(model_.SlotChoice);
    if (!previous)
        return false;
    lesson_->setMelody(*previous);
    showPendingPictures();
    files_->melodyChanged();
    return true;
}

bool Form1::event(QEvent *event)
{
    // The window's paint pass starts here: every picture set so far is shown.
    if (event->type() == QEvent::UpdateRequest)
        showPendingPictures();
    return QWidget::event(event);
}

void Form1::DrawScore()
{
    // The left edges in design pixels: scaled, the notes stay where they are.
    onkai::DrawScore(
        model_,
        [this](int slot) { return FormScaler::designGeometryOf(Command4(gridIndex(slot, 0))).x(); },
        *mirror_, lesson_->options().scale, lesson_->plan());
}

QWidget *Form1::Picture1() const
{
    return picture1_;
}

void Form1::clearScore()
{
    mirror_->clear();
}

const QImage &Form1::staffImage() const
{
    return canvas_->image();
}

QString Form1::picturePath(int row, bool chosen) const
{
    return picturePath(row, chosen, lesson_->options().scale);
}

QString Form1::picturePath(int row, bool chosen, ScaleId scale) const
{
    return deps_.pictureDir + QLatin1Char('/') + toQString(runtimePictureName(scale, row, chosen));
}

void Form1::setGridPicture(int index, int row, bool chosen)
{
    pendingPictures_.push_back({index, row, chosen});
    Command4(index)->update();
    // The lesson's scale: during a change of scale it is already the new one.
    Command4(index)->setAccessibleName(gridButtonName(index, chosen, lesson_->scale()));
}

void Form1::showPendingPictures()
{
    // Taken first: anything set while these are read waits for the next pass.
    std::vector<PendingPicture> pending;
    pending.swap(pendingPictures_);
    const qreal dpr = devicePixelRatioF();
    for (const PendingPicture &p : pending)
        Command4(p.index)->setPicture(
            QPixmap::fromImage(pictures_.Load(p.row, p.chosen, dpr, lesson_->options().scale)));
}

QString Form1::gridButtonName(int index, bool chosen, ScaleId scale)
{
    return QString::fromStdString(onkai::gridButtonName(index, chosen, scale));
}

MelodyFile Form1::currentMelody() const
{
    return {model_.SlotChoice, lesson_->options(), names_.melody()};
}

bool Form1::askPupil()
{
    const std::optional<PupilName> entry = askPupilName(*this, names_.device());
    if (!entry || !names_.setDevice(*entry))
        return false;
    files_->melodyChanged();
    if (deps_.pupilChosen)
        deps_.pupilChosen(*entry);
    return true;
}

void Form1::applyMelody(const MelodyFile &melody)
{
    names_.melodyTaken(melody.pupil);
    setLessonOptions(melody.options);
    lesson_->setMelody(melody.choices);
    showPendingPictures();
    undoSteps_.clear();
    files_->melodyChanged();
}

}  // namespace onkai
