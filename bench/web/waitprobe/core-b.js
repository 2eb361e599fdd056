// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Candidate B, worker side: the lesson's core with the desktop's blocking
// wait. A wait sleeps on Atomics.wait until its deadline or until the page
// posts a press; a press is run at once, nested inside the wait, as the
// desktop's event loop does. The deadline is taken from the clock at the call,
// as on the desktop, or with `chain` from the previous deadline of the same
// handler, so that lateness does not add up over a phrase. Note messages go
// straight to the worklet over the port the page handed over; with `aheadMs`
// they are stamped to take effect that long after the note's time (see
// probe.js). Clock: ms on the page's performance.now() clock.
//
// Shared memory (Int32Array): [0] presses written by the page; then a ring of
// kRing entries of two ints each: button index, press id.

const kRing = 64;
const kPickMs = 100;
const kButtons = [
    {phrase: {firstKey: 60, lengths: Array.from({length: 22}, (_, i) => (i % 2 ? 200 : 400))}},
    {phrase: {firstKey: 80, lengths: Array(10).fill(200)}},
    {pick: 40},
    {pick: 41},
    {pick: 42},
];

let ctrl = null;
let port = null;
let clockShift = 0;
let handled = 0;
let aheadMs = 0;
let chain = false;

const now = () => performance.now() + clockShift;

// `t` is the note's time on the handler's clock: the clock itself, or with
// chaining the handler's logical clock.
function send(on, key, h, t) {
    const m = {op: 'note', on, key, h, stamp: t, sent: now()};
    if (aheadMs)
        m.at = t + aheadMs;
    port.postMessage(m);
}

// Runs the next posted press's handler to its end; returns its clock then.
function dispatchNext() {
    const slot = handled % kRing;
    const button = kButtons[ctrl[1 + 2 * slot]];
    const id = ctrl[2 + 2 * slot];
    ++handled;
    let t = now();
    if (button.pick !== undefined) {
        send(true, button.pick, id, t);
        t = pause(t, kPickMs);
        send(false, button.pick, id, t);
    } else {
        const {firstKey, lengths} = button.phrase;
        for (let i = 0; i < lengths.length; ++i) {
            send(true, firstKey + i, id, t);
            t = pause(t, lengths[i]);
            send(false, firstKey + i, id, t);
        }
    }
    return t;
}

// The desktop's wait: `ms` from now. With chaining, `ms` from `t` instead, and
// the handler's clock goes on from the deadline, or from the end of a nested
// handler that ran past it.
function pause(t, ms) {
    if (!chain) {
        waitUntil(now() + ms);
        return now();
    }
    return waitUntil(t + ms);
}

// Blocks until `deadline`, running presses nested as they come; returns the
// later of the deadline and the clock of the last nested handler at its end.
function waitUntil(deadline) {
    let end = deadline;
    for (;;) {
        while (Atomics.load(ctrl, 0) !== handled)
            end = Math.max(end, dispatchNext());
        const left = deadline - now();
        if (left <= 0)
            return end;
        Atomics.wait(ctrl, 0, handled, left);
    }
}

self.onmessage = (e) => {
    ctrl = new Int32Array(e.data.sab);
    port = e.data.port;
    clockShift = performance.timeOrigin - e.data.pageOrigin;
    aheadMs = e.data.aheadMs;
    chain = e.data.chain;
    self.onmessage = null;
    self.postMessage('ready');
    setTimeout(() => {
        for (;;) {
            Atomics.wait(ctrl, 0, handled);
            while (Atomics.load(ctrl, 0) !== handled)
                dispatchNext();
        }
    }, 0);
};
