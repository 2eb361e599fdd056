// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "lessonoptions.h"

#include <functional>

class QComboBox;
class QLabel;
class QWidget;

namespace onkai {

// The three selectors of the lesson's scale (音階), instrument (音色) and
// tempo (速さ): a caption and a drop-down list each, made as children of
// `window` at their places in the window's free area. The window owns the
// widgets; this object only wires them and must not outlive the window.
//
// Only the user's own choice in a list calls `chosen`, with the whole set of
// options as they then stand; show() changes what the lists display and
// calls nothing.
//
// The lists take the focus by click or by their Alt keys, never by Tab from
// the designed controls. From a list, Tab goes on to the next list and from
// the last one to `afterLists` (Shift+Tab likewise backwards), so that the
// keyboard never lands on a designed control it did not mean, such as the
// exit button. `afterLists` is a child of `window`.
class LessonControls {
public:
    LessonControls(QWidget *window, QWidget *afterLists);

    void show(const LessonOptions &options);

    std::function<void(const LessonOptions &)> chosen;

private:
    void listChosen();

    LessonOptions shown_;
    QLabel *captions_[3] = {};
    QComboBox *scaleList_ = nullptr;
    QComboBox *instrumentList_ = nullptr;
    QComboBox *tempoList_ = nullptr;
};

}  // namespace onkai
