// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Candidate A: the lesson's core on the page's own thread, event-driven.
// A handler is a generator that yields the length of each wait (ms). Running
// handlers form a stack: a press starts its handler at once on top of the
// stack, and only the top one is resumed when its deadline passes; when it
// returns, the one below resumes (at once if its own deadline has passed).
// This is the nesting the desktop's blocking wait gives.
//
// Each handler has a logical clock: it starts at the press's dispatch time, a
// wait ends at exactly its deadline, and a handler resumed late because a
// nested one ran past its deadline continues from the nested one's end. Note
// messages carry that clock as `stamp`, so timer lateness does not build up
// over a phrase.
//
// How the deadline wakes the stack is a variant under test (`?timer=`):
//   timeout  setTimeout to the deadline;
//   mc       setTimeout to 3 ms before it, then MessageChannel turns (which
//            let input in between) until it has passed.
// With `?ahead=` (see probe.js) each message is placed at `stamp + ahead`, so a
// late timer is hidden as long as it is later by less than that.

import {calibrate, dump, kPhrases, kPickMs, kPicks, makeButtons, probe, startAudio} from './probe.js';

const params = new URLSearchParams(location.search);
const timerKind = params.get('timer') || 'timeout';
const kSpinMs = 3;  // mc: how long before a deadline the timer hands over to MessageChannel turns

const stack = [];
let node = null;
let armed = 0;  // the generation of the wake-up in flight; older ones are ignored

function send(frame, on, key) {
    const m = {op: 'note', on, key, h: frame.id, stamp: frame.now, sent: performance.now()};
    if (probe.aheadMs)
        m.at = frame.now + probe.aheadMs;
    node.port.postMessage(m);
}

function* pick(frame, key) {
    send(frame, true, key);
    yield kPickMs;
    send(frame, false, key);
}

function* play(frame, phrase) {
    for (let i = 0; i < phrase.lengths.length; ++i) {
        send(frame, true, phrase.firstKey + i);
        yield phrase.lengths[i];
        send(frame, false, phrase.firstKey + i);
    }
}

// Runs `frame` up to its next wait or its end, then arms the wake-up for the
// top of the stack.
function step(frame) {
    for (;;) {
        const r = frame.gen.next();
        if (!r.done) {
            frame.deadline = frame.now + r.value;
            break;
        }
        stack.pop();
        const parent = stack[stack.length - 1];
        if (!parent)
            break;
        if (parent.deadline > frame.now)
            break;
        parent.now = frame.now;
        frame = parent;
    }
    arm();
}

function arm() {
    const gen = ++armed;
    const top = stack[stack.length - 1];
    if (!top)
        return;
    const left = top.deadline - performance.now();
    if (timerKind === 'mc' && left <= kSpinMs) {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => {
            if (gen !== armed)
                return;
            if (performance.now() < top.deadline)
                ch.port2.postMessage(0);
            else
                wake(top);
        };
        ch.port2.postMessage(0);
        return;
    }
    const lead = timerKind === 'mc' ? kSpinMs : 0;
    setTimeout(() => {
        if (gen !== armed)
            return;
        if (timerKind === 'mc' || performance.now() < top.deadline)
            arm();
        else
            wake(top);
    }, Math.max(0, left - lead));
}

function wake(top) {
    top.now = top.deadline;
    step(top);
}

probe.onPress = (name, id) => {
    const frame = {id, now: performance.now(), deadline: 0, gen: null};
    frame.gen = name in kPicks ? pick(frame, kPicks[name]) : play(frame, kPhrases[name]);
    stack.push(frame);
    step(frame);
};

probe.dump = dump;
probe.kind = `A-${timerKind}${probe.aheadMs ? '-ahead' : ''}`;
probe.ready = (async () => {
    ({node} = await startAudio());
    makeButtons();
    probe.readyAt = performance.now();
    probe.calibration = await calibrate();
    return {readyAt: probe.readyAt, isolated: self.crossOriginIsolated};
})();
