// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "lessoncontrols.h"

#include "layout.h"
#include "qtgeometry.h"
#include "scale.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QWidget>

#include <array>

namespace onkai {

namespace {

// The lists stay out of the Tab chain, which runs through the designed
// controls only; Alt and the list's letter reach them instead (Qt's key codes
// of letters are their upper-case ASCII codes).
Qt::Key listKey(size_t i)
{
    // The index runs over scale, instrument and tempo, in the order the lists are made; at()
    // throws for an index beyond the table.
    return static_cast<Qt::Key>(layout::kSelectorKeys.at(i));
}

QFont controlFont()
{
    QFont font(QString::fromUtf16(layout::kGothicFace));
    font.setPixelSize(layout::kCaptionPixelSize);
    return font;
}

// Selects the item whose data is `value`, adding one with `text` at the end
// if there is none (a tempo given on the command line, say).
void selectData(QComboBox *list, int value, const QString &text)
{
    // findData gives -1 when no item carries the value. An item added here stays in the list, so a
    // later call with the same value finds it.
    int index = list->findData(value);
    if (index < 0) {
        list->addItem(text, value);
        index = list->count() - 1;
    }
    // Setting the index in code does not emit QComboBox::activated, so listChosen does not run and
    // show() stays silent.
    list->setCurrentIndex(index);
}

// Where Tab and Shift+Tab lead from one list; a child of that list.
class TabHop : public QObject {
public:
    TabHop(QWidget *list, QWidget *next, QWidget *previous)
        : QObject(list), next_(next), previous_(previous)
    {
        // The filter sees the key before the list does, and so before QWidget turns Tab into a
        // move along the ordinary focus chain.
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        // Qt reports Shift+Tab as Key_Backtab, a key of its own, so no modifier needs testing.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            (key == Qt::Key_Tab ? next_ : previous_)
                ->setFocus(key == Qt::Key_Tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        return false;
    }

private:
    QWidget *next_;
    QWidget *previous_;
};

}  // namespace

// The steps depend on their order: captions come first because makeList sets each one's buddy, the
// lists are all made before the TabHops that copy their pointers, and show() comes last because it
// selects an item in all three.
LessonControls::LessonControls(QWidget *window, QWidget *afterLists)
{
    const QFont font = controlFont();
    for (size_t i = 0; i < layout::kSelectorCaptionTexts.size(); ++i) {
        // The caption shows the list's access key, as 音階(S).
        const QString text = QStringLiteral("%1(%2)").arg(
            QString::fromUtf8(layout::kSelectorCaptionTexts[i]),
            QKeySequence(listKey(i)).toString(QKeySequence::NativeText));
        auto *caption = new QLabel(text, window);
        caption->setFont(font);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Taking 6 pixels off the right edge leaves a gap between the right-aligned caption and
        // the end of its designed place.
        caption->setGeometry(toQRect(layout::kSelectorCaptions.at(i)).adjusted(0, 0, -6, 0));
        captions_[i] = caption;
    }
    auto makeList = [&](size_t i, const char *objectName) {
        auto *list = new QComboBox(window);
        list->setObjectName(QString::fromLatin1(objectName));
        list->setFont(font);
        list->setGeometry(toQRect(layout::kSelectorLists.at(i)));
        list->setAccessibleName(QString::fromUtf8(layout::kSelectorCaptionTexts.at(i)));
        list->setFocusPolicy(Qt::ClickFocus);
        const QKeySequence key(Qt::ALT | listKey(i));
        list->setToolTip(key.toString(QKeySequence::NativeText));
        // The shortcut belongs to the window, so it works wherever the focus is inside it.
        auto *shortcut = new QShortcut(key, window);
        QObject::connect(shortcut, &QShortcut::activated, list,
                         [list] { list->setFocus(Qt::ShortcutFocusReason); });
        captions_[i]->setBuddy(list);
        // activated comes only from the user's own choice. The lambda holds `this`, so this object
        // must stay alive and at its address as long as the lists can be used.
        QObject::connect(list, &QComboBox::activated, list, [this] { listChosen(); });
        return list;
    };
    scaleList_ = makeList(0, "ScaleList");
    // The id travels as the item's integer data; listChosen casts it back, so the order of items
    // in the list does not matter.
    for (const Scale &scale : kScales)
        scaleList_->addItem(QString::fromUtf8(scale.label), static_cast<int>(scale.id));
    instrumentList_ = makeList(1, "InstrumentList");
    for (const Instrument &instrument : kInstruments)
        instrumentList_->addItem(QString::fromUtf8(instrument.label),
                                 static_cast<int>(instrument.id));
    tempoList_ = makeList(2, "TempoList");
    for (const TempoPreset &preset : kTempoPresets)
        tempoList_->addItem(QString::fromUtf8(preset.label), preset.quarterMs);
    // Shift+Tab from the first list and Tab from the last both lead to afterLists, so the keyboard
    // leaves the lists at either end.
    new TabHop(scaleList_, instrumentList_, afterLists);
    new TabHop(instrumentList_, tempoList_, scaleList_);
    new TabHop(tempoList_, afterLists, instrumentList_);
    show(shown_);
}

void LessonControls::show(const LessonOptions &options)
{
    shown_ = options;
    selectData(scaleList_, static_cast<int>(options.scale), {});
    selectData(instrumentList_, static_cast<int>(options.instrument), {});
    selectData(tempoList_, options.quarterMs, QStringLiteral("%1ミリ秒").arg(options.quarterMs));
}

void LessonControls::listChosen()
{
    LessonOptions options;
    options.scale = static_cast<ScaleId>(scaleList_->currentData().toInt());
    options.instrument = static_cast<InstrumentId>(instrumentList_->currentData().toInt());
    options.quarterMs = tempoList_->currentData().toInt();
    // activated also fires when the current item is picked again; that is no change, so nothing is
    // reported.
    if (options == shown_)
        return;
    // Stored before the callback runs, so that a callback that calls show() or leads to another
    // choice finds the new state. An unset `chosen` is skipped, since calling an empty
    // std::function throws.
    shown_ = options;
    if (chosen)
        chosen(options);
}

}  // namespace onkai
