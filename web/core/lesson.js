// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The lesson on the page: the core's WebLesson (WebAssembly) run by events
// on the page's thread, its messages played by the page's sound.
//
// The core never blocks. A note's wait is a deadline: a timer resumes the
// lesson a little before it (kLookaheadMs), and the messages sent then carry
// the time they are meant for, which the sound schedules on the audio clock.
// A press runs its handler at once, on top of whatever waits, as on the
// desktop, and sounds as soon as the synthesizer can.

import createOnkaiCore from './onkai-core.mjs';

// How far ahead of a wait's end the lesson is resumed: more than a busy
// page's timers are late, so that phrase notes keep their times.
export const kLookaheadMs = 20;

let corePromise = null;
export function loadCore() {
    corePromise ??= createOnkaiCore({
        locateFile: (file) => new URL(file, import.meta.url).href,
    });
    return corePromise;
}

// Makes the lesson. `view.setGridPicture(index, row, chosen)` shows a row
// picture of the current scale on a grid button; `staff` is the staff's
// drawing surface (clear, setDrawWidth, setFillStyle, setFillColor, line,
// circle, arc, in staff units); `sound` (web/audio's createSound(), or null
// for none) plays the messages.
export async function createLesson({view, staff, sound = null}) {
    const core = await loadCore();
    // The message that began what the lesson is doing (a press from idle,
    // sent at once), by which everything after it is stamped: the audio
    // thread renders in bursts, so a message sent at once lands anywhere
    // within one, and only a stamp reckoned from its own frame keeps the
    // distances the core asked for. Until the sound has reported that frame
    // (it may not be ready, or its context not running yet, when the press
    // comes) the stamp names the message itself, and the synthesizer reckons
    // it from the frame once it applies it. Dropped when the lesson is idle.
    // Its frame is kept once known, with the frames the audio thread had
    // skipped by then, so that what is stamped from it keeps its distance in
    // what is heard even across a stall of that thread.
    let anchor = null;  // {ms: its time on the core's clock, id: its send()'s id, applied: sound.appliedAt(id)}
    // Whether what the lesson sends now comes of a press (or another of the
    // page's calls), not of a wait's end.
    let pressing = false;
    // send()'s options for a message due at `atMs`, or null for at once.
    const stampFor = (atMs) => {
        if (anchor)
            anchor.applied ??= sound.appliedAt(anchor.id);
        if (anchor && !anchor.applied)
            return {after: {id: anchor.id, seconds: (atMs - anchor.ms) / 1000}};
        // A press's message for now goes at once. A wait's end that the page
        // is late for is still stamped from the anchor: the audio clock may
        // have stood still meanwhile (an output only starting), and at once
        // would be too soon after the anchor (the synthesizer applies a stamp
        // the clock has passed at once anyway).
        if (atMs - performance.now() <= 0.5 && (pressing || !anchor))
            return null;
        if (!anchor)
            return sound.stampAt(atMs);
        const rate = sound.context.sampleRate;
        const frame = anchor.applied.frame + Math.round(((atMs - anchor.ms) * rate) / 1000);
        return {at: frame / rate, skipped: anchor.applied.skipped};
    };
    const sink = {
        // The core gives each message's bytes, in sending order.
        send(bytes, atMs) {
            if (!sound)
                return;
            const stamp = stampFor(atMs);
            if (stamp) {
                sound.send(bytes, stamp);
                return;
            }
            const id = sound.send(bytes);
            anchor ??= {ms: atMs, id, applied: null};
        },
        close() { sound?.silence(); },
    };
    const lesson = new core.WebLesson(
        {staff, setGridPicture: (index, row, chosen) => view.setGridPicture(index, row, chosen)}, sink);

    // Told after anything that may have changed the melody or its options:
    // a press, a wait's end, new options, a melody opened.
    let changed = () => {};
    let timer = null;
    const schedule = () => {
        clearTimeout(timer);
        timer = null;
        const due = lesson.nextDueMs();
        // While the lesson waits to send more, the sound keeps its context
        // running through the silences between notes.
        sound?.setBusy(due >= 0);
        if (due < 0) {
            anchor = null;
            return;
        }
        const delay = Math.max(0, due - kLookaheadMs - performance.now());
        timer = setTimeout(() => {
            timer = null;
            lesson.advance(Math.max(performance.now(), due));
            schedule();
            changed();
        }, delay);
    };
    const run = (call) => {
        pressing = true;
        try {
            call(performance.now());
        } finally {
            pressing = false;
        }
        schedule();
        changed();
    };

    return {
        core,
        sound,
        click: (index) => run((now) => lesson.click(index, now)),
        play: (steps) => run((now) => lesson.play(steps, now)),
        // A reset that leaves the lesson waiting for nothing leaves no phrase
        // running: the notes the sound still holds for later belong to none
        // it runs, and are dropped (their silencing messages keep their
        // times, so nothing is left ringing). The reset itself sends nothing.
        reset: () => run((now) => {
            lesson.reset(now);
            if (lesson.depth() === 0)
                sound?.dropScheduledNotes();
        }),
        exit: () => run((now) => lesson.exit(now)),
        // Ctrl+Z: the slots before the latest pick, clear or reset that
        // changed them, silently; true when something was taken back. The
        // core keeps the steps (as many as the desktop's window keeps) and
        // forgets them when a melody is opened.
        undo: () => {
            let done = false;
            run((now) => {
                done = lesson.undo(now);
            });
            return done;
        },
        // Scale, instrument and tempo by their indexes in the core's tables.
        setOptions: ({scale, instrument, quarterMs}) => {
            lesson.applyOptions(scale, instrument, quarterMs);
            changed();
        },
        options: () => lesson.options(),
        slotChoices: () => Array.from(lesson.slotChoices()),
        depth: () => lesson.depth(),
        ended: () => lesson.ended(),
        // The melody file's text; and opening one: '' when it was taken, else
        // the reason (Japanese). A refused file leaves the melody as it was.
        melodyText: () => lesson.melodyText(),
        openMelody: (text) => {
            const refusal = lesson.openMelody(text);
            changed();
            return refusal;
        },
        // The unsaved state, decided by the core as on the desktop: keep(name)
        // when the melody was opened from or saved to the file `name` ('' for
        // none, as a link's melody); modified() while it differs from what
        // was kept (before any keep: while a slot is chosen); title() the
        // page's title, the desktop's window title; fileName() the name kept.
        keep: (fileName) => lesson.keepMelody(fileName),
        modified: () => lesson.modified(),
        title: () => lesson.windowTitle(),
        fileName: () => lesson.keptFileName(),
        // The fragment of the melody's link, with the name in it when `pupil`
        // ({grade, group, number, name}) is given and has one; and opening a
        // link's melody as openMelody opens a file's.
        linkFragment: (pupil = null) => lesson.linkFragment(pupil),
        openLink: (text) => {
            const refusal = lesson.openLink(text);
            changed();
            return refusal;
        },
        // Who uses this device ({grade, group, number, name}): false, changing
        // nothing, when a part is no text a melody file may carry. The melody
        // carries that entry, unless it is a file's that carries its own.
        setDevicePupil: (entry) => {
            const taken = lesson.setDevicePupil(entry);
            if (taken)
                changed();
            return taken;
        },
        devicePupil: () => lesson.devicePupil(),
        isPupilName: (entry) => core.isPupilName(entry),
        pupil: () => lesson.pupil(),
        // The name, without its suffix, that a melody of `pupil` from the
        // file named `fileBase` (its suffix dropped; '' for none) is offered
        // under; '' when there is neither.
        melodyFileBase: (pupil, fileBase = '') => core.melodyFileBase(pupil, fileBase),
        // The download names, the core's: offeredBase() what a save offers
        // (without its suffix) and a print names its page, from who made the
        // melody and the file kept; melodyFileName(base) that base with the
        // melody file's suffix, typedFileName(typed) a typed name with it
        // unless it has it; exportName(suffix) the export of that form,
        // named after the file kept, and exportBase() the same without a
        // suffix.
        offeredBase: () => core.offeredMelodyBase(lesson.pupil(), lesson.keptFileName()),
        melodyFileName: (base) => core.melodyFileName(base),
        typedFileName: (typed) => core.typedMelodyFileName(typed),
        exportName: (suffix) => core.exportFileName(lesson.keptFileName(), suffix),
        exportBase: () => core.exportFileBase(lesson.keptFileName()),
        // The MIDI file, its track named after the melody's file (none when '').
        midiFile: (name = '') => lesson.midiFile(name),
        // The four bars' messages as ４小節再生 plays them, [{ms, bytes}] from
        // the phrase's start, for an offline render.
        phraseEvents: () => Array.from(lesson.phraseEvents(), ([ms, bytes]) => ({ms, bytes})),
        // The phrase rendered offline by the page's synthesizer, as a WAV file.
        async wavFile() {
            if (!sound)
                throw new Error('no sound');
            const events = Array.from(lesson.phraseEvents(), ([ms, bytes]) => ({ms, bytes}));
            const {left, right, sampleRate} = await sound.renderOffline(events);
            return core.wavFile(left, right, sampleRate);
        },
        // DrawScore on any surface (the PNG export draws on a canvas of its own).
        drawOn: (surface) => lesson.drawOn(surface),
        gridButtonName: (index, chosen, scale) => core.gridButtonName(index, chosen, scale),
        // `handler()` is called after each change (see `changed`); one at a time.
        set onChanged(handler) { changed = handler; },
        delete () {
            clearTimeout(timer);
            lesson.delete();
        },
    };
}
