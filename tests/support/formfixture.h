// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#pragma once

#include "fakeclock.h"
#include "fontsubstitutes.h"
#include "form1.h"
#include "recordingout.h"

#include <QCoreApplication>

namespace onkai::test {

// The real window over a recording output and a fake clock that moves one
// millisecond per dispatch pass, so notes take no real time. Qt events are
// dispatched inside the waits, so clicks posted during a note run nested in
// it, as they do in the program.
struct FormFixture {
    explicit FormFixture(QString pictureDir = DefaultPictureDir(), int outputs = 1,
                         LessonOptions options = {}, bool plain = false, PupilName pupil = {})
        : pump(clock, 1'000'000),
          out(clock),
          sound(out, clock, pump),
          window(Deps(this, std::move(pictureDir), options, plain, std::move(pupil)))
    {
        pump.dispatch = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
        out.setOutputCount(outputs);
    }

    // The run-time pictures are copied next to the test programs.
    static QString DefaultPictureDir() { return QCoreApplication::applicationDirPath(); }

    // Also does the program's process-wide start-up set-up, before the
    // window takes its fonts.
    static Form1Deps Deps(FormFixture *self, QString pictureDir, LessonOptions options = {},
                          bool plain = false, PupilName pupil = {})
    {
        installFontSubstitutes();
        return {&self->sound,
                std::move(pictureDir),
                [self] { ++self->beeps; },
                [self] { ++self->ended; },
                plain,
                options,
                [self](const LessonOptions &chosen) { self->chosenOptions.append(chosen); },
                std::move(pupil),
                [self](const PupilName &entered) { self->enteredPupils.append(entered); }};
    }

    FakeClock clock;
    FakePump pump;
    RecordingOut out;
    Module1 sound;
    int beeps = 0;
    int ended = 0;
    QList<LessonOptions> chosenOptions;  // what the user chose on screen, in order
    QList<PupilName> enteredPupils;      // what the user entered with 名前, in order
    Form1 window;
};

}  // namespace onkai::test
