// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The lesson's shared table of cases (tests/cases/lesson.json), run on a
// WebLesson of the core's WebAssembly: in node here, and in the page by the
// browser tests. `lesson` is made by `makeLesson(view, sink)`.
import {readFileSync} from 'node:fs';
import {fileURLToPath} from 'node:url';

export const lessonCases =
    JSON.parse(readFileSync(fileURLToPath(new URL('../cases/lesson.json', import.meta.url)), 'utf8')).cases;

// A message's bytes as the case table writes them ("90 45 7F").
export function hex(bytes) {
    return Array.from(bytes).map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');
}

// Runs one case with the page's own clock replaced by the case's times;
// returns what the checks need.
export function runCase(makeLesson, c) {
    const view = [];
    const messages = [];
    let recording = false;
    const staff = {
        clear() {},
        setDrawWidth() {},
        setFillStyle() {},
        setFillColor() {},
        line() {},
        circle() {},
        arc() {},
        polygon() {}
    };
    const lesson = makeLesson(
        {
            staff,
            setGridPicture(index, row, chosen) {
                if (recording)
                    view.push(`${index}<-${(chosen ? 30 : 20) + row}`);
            },
        },
        {
            send(bytes, atMs) {
                if (recording)
                    messages.push({hex: hex(bytes), atMs});
            },
            close() {}
        });
    const drawScore = () => {
        if (recording)
            view.push('draw');
    };
    staff.clear = () => {
        // A redraw starts with a clear followed by the surface's settings; a
        // bare clear is the reset's.
        if (recording)
            view.push('clear?');
    };
    staff.setDrawWidth = () => {
        if (view[view.length - 1] === 'clear?')
            view[view.length - 1] = 'draw';
    };
    let now = 0;
    const drain = () => {
        for (let due = lesson.nextDueMs(); due >= 0; due = lesson.nextDueMs()) {
            now = Math.max(now, due);
            lesson.advance(now);
        }
    };
    for (const index of c.before ?? []) {
        lesson.click(index, now);
        drain();
    }
    recording = true;
    const start = now;
    for (const a of c.actions) {
        const at = start + a.at;
        // The page's timer resumes waits a little before they end, so the lesson
        // may already stand past the time a press then comes with ('aheadTo').
        const lead = start + (a.aheadTo ?? a.at);
        for (let due = lesson.nextDueMs(); due >= 0 && due <= lead; due = lesson.nextDueMs())
            lesson.advance(due);
        if ('click' in a)
            lesson.click(a.click, at);
        else if ('play' in a)
            lesson.play(a.play, at);
        else if ('reset' in a)
            lesson.reset(at);
        else
            lesson.exit(at);
        now = at;
    }
    drain();
    void drawScore;
    const result = {
        messages,
        view: view.map((v) => (v === 'clear?' ? 'clear' : v)),
        slots: Array.from(lesson.slotChoices()),
        ended: lesson.ended(),
    };
    lesson.delete?.();
    return result;
}

// The held length of each note: each sounding message against the next
// silencing one of its key.
export function heldLengths(messages) {
    const held = [];
    messages.forEach((m, i) => {
        if (m.hex.endsWith('00'))
            return;
        const key = m.hex.slice(3, 5);
        const off = messages.slice(i + 1).find((n) => n.hex.slice(3, 5) === key && n.hex.endsWith('00'));
        if (off)
            held.push(off.atMs - m.atMs);
    });
    return held;
}

// Checks what runCase gave against the case's expectations.
export function checkCase(assert, r, c) {
    if (c.messages)
        assert.deepEqual(r.messages.map((m) => m.hex), c.messages);
    if (c.view)
        assert.deepEqual(r.view, c.view);
    if (c.viewCount)
        assert.equal(r.view.length, c.viewCount);
    if (c.viewLast)
        assert.equal(r.view[r.view.length - 1], c.viewLast);
    for (const [slot, choice] of Object.entries(c.slots ?? {}))
        assert.equal(r.slots[Number(slot)], choice, `slot ${slot}`);
    if (c.durations)
        assert.deepEqual(heldLengths(r.messages), c.durations);
}

// The source of a script that, evaluated in a page, gives runCase (with the
// helpers it needs).
export const kRunCaseSource = `${hex}\n${runCase}\nrunCase`;
