// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Page side shared by every candidate: the audio context with the recording
// worklet, the mapping from audio frames to this page's performance.now()
// clock, and the buttons. A candidate sets `probe.onPress(name, id, t)`: the
// button's id, the press's serial number and the event's timeStamp (ms, page
// clock); it is called from the pointerdown handler. Times are ms on the page
// clock unless named *Frame or *Date.
// With `?ahead=N` the core stamps each note message to take effect N ms after
// its own time, and the worklet places it at that frame.

// What the lesson's handlers do, as on the desktop: a pick sounds one short
// note; a play button sounds its phrase note after note.
export const kPickMs = 100;
export const kPhrases = {
    play22: {firstKey: 60, lengths: Array.from({length: 22}, (_, i) => (i % 2 ? 200 : 400))},
    play10: {firstKey: 80, lengths: Array(10).fill(200)},
};
export const kPicks = {
    pick0: 40,
    pick1: 41,
    pick2: 42
};

export const probe = {
    presses: [],
    onPress: null,
    sampleRate: 0,
    procOffset: 0,  // page ms at frame 0, as the worklet renders it
    outOffset: 0,   // page ms at which frame 0 is heard (getOutputTimestamp)
    rtt: 0,
    dateShift: 0,  // Date.now() minus (timeOrigin + performance.now()), ms
    aheadMs: Number(new URLSearchParams(location.search).get('ahead') || 0),
};
window.probe = probe;

export async function startAudio() {
    const ctx = new AudioContext({latencyHint: 'interactive'});
    await ctx.audioWorklet.addModule('recorder.js');
    const node = new AudioWorkletNode(ctx, 'recorder', {numberOfOutputs: 1, outputChannelCount: [2]});
    node.connect(ctx.destination);
    if (ctx.state !== 'running')
        await ctx.resume();
    probe.ctx = ctx;
    probe.node = node;
    probe.sampleRate = ctx.sampleRate;
    const waiting = new Map();
    node.port.onmessage = (e) => {
        const w = waiting.get(e.data.op);
        if (w) {
            waiting.delete(e.data.op);
            w(e.data);
        }
    };
    probe.ask = (msg, answer) => new Promise((resolve) => {
        waiting.set(answer, resolve);
        node.port.postMessage(msg);
    });
    return {ctx, node};
}

// Frame-to-clock mapping by round trip: the ping that came back fastest
// bounds the worklet's frame between its send and its answer; its midpoint is
// taken. The output mapping is the browser's own estimate of when a frame
// leaves the speaker; the two differ by the output latency.
export async function calibrate(count = 40) {
    let best = Infinity;
    for (let i = 0; i < count; ++i) {
        const t0 = performance.now();
        const pong = await probe.ask({op: 'ping', id: i}, 'pong');
        const t1 = performance.now();
        if (t1 - t0 < best) {
            best = t1 - t0;
            probe.procOffset = (t0 + t1) / 2 - (pong.frame / probe.sampleRate) * 1000;
        }
        await new Promise((r) => setTimeout(r, 3));
    }
    probe.rtt = best;
    probe.node.port.postMessage({op: 'clock', procOffset: probe.procOffset});
    let shift = Infinity;
    for (let i = 0; i < 200; ++i)
        shift = Math.min(shift, Date.now() - (performance.timeOrigin + performance.now()));
    probe.dateShift = shift;
    const ts = probe.ctx.getOutputTimestamp();
    probe.outOffset = ts.performanceTime - ts.contextTime * 1000;
    return {
        procOffset: probe.procOffset,
        outOffset: probe.outOffset,
        rtt: best,
        baseLatency: probe.ctx.baseLatency,
        outputLatency: probe.ctx.outputLatency
    };
}

export async function dump() {
    const log = await probe.ask({op: 'dump'}, 'log');
    return {
        ...log,
        presses: probe.presses.splice(0),
        sampleRate: probe.sampleRate,
        procOffset: probe.procOffset,
        outOffset: probe.outOffset,
        dateOrigin: performance.timeOrigin + probe.dateShift
    };
}

export function makeButtons() {
    const names = [...Object.keys(kPhrases), ...Object.keys(kPicks)];
    let nextId = 0;
    for (const name of names) {
        const b = document.createElement('button');
        b.id = name;
        b.textContent = name;
        b.style.cssText = 'display:block;width:200px;height:60px;margin:8px;touch-action:none';
        b.addEventListener('pointerdown', (e) => {
            const id = nextId++;
            probe.presses.push({id, name, pointerType: e.pointerType, t: e.timeStamp, handled: performance.now()});
            probe.onPress(name, id, e.timeStamp);
        });
        document.body.appendChild(b);
    }
}
