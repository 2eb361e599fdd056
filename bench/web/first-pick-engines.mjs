#!/usr/bin/env node
// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The first pick of the page in a browser just started, in each engine of
// tests/web/engines.mjs (Chromium, Firefox ESR, WebKitGTK), each playing into
// a PulseAudio server of its own with a null sink. Each run starts a fresh
// browser (a new profile, a new sound server), opens the site on a first
// visit, waits for the form (and --settle MS more), and clicks a grid button
// with the driver's mouse.
//   press: from the pointerdown to the audio clock passing the note-on's
//     frame, in ms: when the note is rendered, however soon the worklet
//     took it;
//   off: from the pointerdown to the audio clock passing the note-off's
//     frame, in ms: press plus held where the clock runs steadily; more where
//     it stood still during the note (as an output does that renders a
//     first buffer and then waits for its device to start);
//   heard: off less held: when the note began in what is played, where the
//     clock ran steadily through the note; the figure to go by (press says
//     too little where the clock stood still after rendering the note-on);
//   held: the note's length in what is heard, by the frames at which the
//     synthesizer applied its note-on and note-off less the frames the audio
//     thread skipped between them, in ms (the lesson asks for 100).
// Each run's line also says where the time went: the context's state and
// whether the sound was ready at the press, and after the press when the
// context was running, when its clock first moved, and when the worklet
// applied the note-on (its own clock) and the page heard of it; and when
// the note was heard counted from the sound server's start: a new stream on
// PulseAudio's null sink can wait for the sink's next 2 s block (2 s, 4 s,
// ... after the server started), whenever its context was made.
// Ends with one line of name=value figures.
//
//   node --no-experimental-fetch bench/web/first-pick-engines.mjs [--runs N] [--settle MS]
//       [--engines chromium,firefox,webkit] [--no-chromium-pulse] [--sink-rate HZ]
//       [--sites NAME=DIR,NAME=DIR...]
//
// --sites: builds of the site side by side (each a folder as build/web),
//   each engine's start on each in turn; the figures are then named
//   ENGINE_NAME_... (by default build/web alone, named ENGINE_...).
// --sink-rate: the sound servers' sinks run at HZ (by default PulseAudio's
//   own, 44100; PipeWire's is 48000).
// --no-chromium-pulse: Chromium plays into its silent fallback output (as
//   the tests' does), not a sound server.

import {kEngines, launchEngine, missingEngine, serveSite, waitInPage} from '../../tests/web/engines.mjs';

function option(name, fallback) {
    const i = process.argv.indexOf(name);
    return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}
const flag = (name) => process.argv.includes(name);

const runs = Number(option('--runs', 5));
const settleMs = Number(option('--settle', 0));
const engines = option('--engines', kEngines.join(',')).split(',');
const chromiumPulse = !flag('--no-chromium-pulse');
const sinkRate = option('--sink-rate', null) === null ? null : Number(option('--sink-rate'));
const sites = option('--sites', null)?.split(',').map((entry) => {
    const at = entry.indexOf('=');
    if (at <= 0)
        throw new Error(`--sites ${entry}: NAME=DIR`);
    return {name: entry.slice(0, at), dir: entry.slice(at + 1)};
}) ??
    [{name: null, dir: undefined}];
if (!Number.isInteger(runs) || runs < 1)
    throw new Error(`--runs ${runs}: a whole number of runs, at least 1`);
for (const engine of engines) {
    if (!kEngines.includes(engine))
        throw new Error(`no engine ${engine} (${kEngines.join(', ')})`);
    const missing = missingEngine(engine);
    if (missing)
        throw new Error(missing);
}

const kViewport = {
    width: 1180,
    height: 820
};
const kPick = 20;  // Command4(20)
const kSoundMs = 20000;
const kNoteOn = 0x90;

// ---- In the page (each self-contained: its source is what is sent) ----

const pageReady = () => document.documentElement.dataset.ready === 'true' && Boolean(window.onkaiPage);

// Notes the press (the first pointerdown, before the page's own handlers
// see it) and what the sound was then, and watches, as often as the page's
// timers let it, for the context to run, its clock to move and to pass
// each frame the synthesizer reports.
const watchPress = () => {
    const {sound} = window.onkaiPage;
    const bench = window.onkaiBench = {
        pressMs: null,
        atPress: null,
        runningMs: null,
        movedMs: null,
        nodeMs: null,
        passed: {},
        stills: [],
        lastMove: null,
    };
    window.addEventListener('pointerdown', () => {
        if (bench.pressMs !== null)
            return;
        bench.pressMs = performance.now();
        const context = sound.context;
        bench.atPress = {
            state: context ? context.state : 'none',
            time: context ? context.currentTime : null,
            clock: sound.frameAt(bench.pressMs) !== null,
            node: Boolean(sound.node),
            formMs: performance.getEntriesByName('onkai-form')[0].startTime,
        };
    }, {capture: true});
    const watch = () => {
        const context = sound.context;
        const ms = performance.now();
        if (bench.nodeMs === null && sound.node)
            bench.nodeMs = ms;
        if (context && bench.pressMs !== null) {
            if (bench.runningMs === null && context.state === 'running')
                bench.runningMs = ms;
            if (bench.movedMs === null && context.currentTime > bench.atPress.time)
                bench.movedMs = ms;
            // Spells of more than 50 ms after the press in which the clock stood
            // still: [from, to] in ms after the press.
            if (bench.lastMove === null || context.currentTime !== bench.lastMove.time) {
                if (bench.lastMove !== null && ms - bench.lastMove.ms > 50)
                    bench.stills.push([bench.lastMove.ms - bench.pressMs, ms - bench.pressMs]);
                bench.lastMove = {ms, time: context.currentTime};
            }
            const now = Math.round(context.currentTime * context.sampleRate);
            for (const t of sound.timings())
                if (t.frame !== null && t.frame <= now && !(t.id in bench.passed))
                    bench.passed[t.id] = ms;
        }
        setTimeout(watch, 1);
    };
    watch();
    return true;
};

const buttonCentre = (index) => {
    const r = window.onkaiPage.form.gridButtons[index].getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
};

// The press's figures once its note-on has been passed by the audio clock
// and its note-off applied; null before.
const pressResult = (noteOn) => {
    const {sound} = window.onkaiPage;
    const bench = window.onkaiBench;
    const sent = sound.timings();
    const on = sent.find((t) => t.bytes[0] === noteOn && t.bytes[2] > 0);
    const off =
        on && sent.find((t) => t.id > on.id && t.bytes[0] === noteOn && t.bytes[1] === on.bytes[1] && t.bytes[2] === 0);
    if (!off || off.frame === null || !(on.id in bench.passed))
        return null;
    const since = (ms) => (ms === null ? null : ms - bench.pressMs);
    if (!(off.id in bench.passed))
        return null;
    return {
        press: since(bench.passed[on.id]),
        off: since(bench.passed[off.id]),
        held: (((off.frame - off.skipped) - (on.frame - on.skipped)) * 1000) / sound.context.sampleRate,
        atPress: {...bench.atPress, pressMs: bench.pressMs},
        pressEpochMs: performance.timeOrigin + bench.pressMs,
        running: since(bench.runningMs),
        moved: since(bench.movedMs),
        ready: since(performance.getEntriesByName('onkai-ready')[0]?.startTime ?? null),
        node: since(bench.nodeMs),
        stills: bench.stills,
        soundfont: since(
            performance.getEntriesByType('resource').find((e) => e.name.endsWith('/onkai.sf2'))?.responseEnd ?? null),
        applied: since(on.workletMs),
        reported: since(on.reportedMs),
        rate: sound.context.sampleRate,
    };
};

// ---- The runs ----

const f = (x) => (x === null || x === undefined ? '-' : x.toFixed(1));
const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const mid = sorted.length >> 1;
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

async function onePick(engine, site) {
    const browser = await launchEngine(engine, {chromiumPulse, sinkRate});
    try {
        const page = await browser.open(site.freshUrl(), kViewport);
        await waitInPage(page, 'the form', pageReady);
        await page.evaluate(watchPress);
        if (settleMs > 0)
            await new Promise((resolve) => setTimeout(resolve, settleMs));
        const [x, y] = await page.evaluate(buttonCentre, kPick);
        await page.clickAt(x, y);
        const r = await waitInPage(page, 'the pick to sound', pressResult, [kNoteOn], kSoundMs);
        // The press on the wall clock, against the sound server's start.
        r.pressServerMs = browser.soundServerStartedMs === null ? null : r.pressEpochMs - browser.soundServerStartedMs;
        return r;
    } finally {
        await browser.close();
    }
}

const served = [];
const results = new Map();
try {
    for (const {name, dir} of sites) {
        served.push({name, site: await serveSite({scopes: Math.max(32, runs * engines.length), dir})});
        for (const engine of engines)
            results.set(name ? `${engine}_${name}` : engine, []);
    }
    for (let run = 0; run < runs; ++run) {
        // One start of each engine on each site per round, so that a busy spell
        // of the machine falls on all of them alike.
        for (const engine of engines) {
            for (const {name, site} of served) {
                const key = name ? `${engine}_${name}` : engine;
                const r = await onePick(engine, site);
                // Where the clock runs in bursts the note-off can pass a little less
                // than held after the note-on.
                r.heard = Math.max(r.press, r.off - r.held);
                results.get(key).push(r);
                const a = r.atPress;
                console.log(
                    `${key} run ${run + 1}: heard ${f(r.heard)} ms after the press, held ${f(r.held)} ms;` +
                    ` the clock passed the note-on ${f(r.press)} ms and the note-off ${
                        f(r.off)} ms after it; the form ${f(a.formMs)} ms after the navigation began,` +
                    ` the press ${f(a.pressMs - a.formMs)} ms after the form, context ${a.state}, its clock at ${
                        f(a.time * 1000)} ms,` +
                    ` ${a.node ? 'worklet node made' : 'no worklet node yet'}, ${
                        a.clock ? 'clock read' : 'no clock reading'};` +
                    ` from the press (ms): soundfont fetched ${f(r.soundfont)}, worklet node ${
                        f(r.node)}, sound ready ${f(r.ready)},` +
                    ` context running ${f(r.running)}, its clock moved ${f(r.moved)}, note-on applied ${
                        f(r.applied)},` +
                    ` reported ${f(r.reported)} (${r.rate} Hz); heard ${
                        f(r.pressServerMs === null ? null : r.pressServerMs + r.heard)} ms` +
                    ' after the sound server started' +
                    `${
                        r.stills.length ? `; the clock stood still ${
                                              r.stills.map(([from, to]) => `${f(from)}-${f(to)}`).join(', ')}` :
                                          ''}`);
            }
        }
    }
} finally {
    for (const {site} of served)
        await site.close();
}

const figures = [];
for (const [key, list] of results) {
    const press = list.map((r) => r.press);
    const held = list.map((r) => r.held);
    const off = list.map((r) => r.off);
    const heard = list.map((r) => r.heard);
    const form = list.map((r) => r.atPress.formMs);
    figures.push(
        `${key}_heard_median_ms=${f(median(heard))}`, `${key}_heard_min_ms=${f(Math.min(...heard))}`,
        `${key}_heard_max_ms=${f(Math.max(...heard))}`, `${key}_press_median_ms=${f(median(press))}`,
        `${key}_press_min_ms=${f(Math.min(...press))}`, `${key}_press_max_ms=${f(Math.max(...press))}`,
        `${key}_off_median_ms=${f(median(off))}`, `${key}_held_min_ms=${f(Math.min(...held))}`,
        `${key}_held_max_ms=${f(Math.max(...held))}`, `${key}_form_median_ms=${f(median(form))}`);
}
console.log(
    `web_first_pick_engines ${figures.join(' ')} runs=${runs} settle_ms=${settleMs} chromium_pulse=${chromiumPulse}` +
    ` sink_rate=${sinkRate ?? 'default'}`);
