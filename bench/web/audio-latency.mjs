#!/usr/bin/env node
// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// How soon the page's sound applies a message, in headless Chromium:
//   send_to_synth: from send() to the synthesizer applying it, in ms, by
//     Sound.timings()' synthMs (the applied frame's render time from the
//     context's output timestamp); also by the audio thread's own clock
//     (worklet_*) and as the upper bound of the page hearing back (report_*);
//   schedule_error: how far from its requested time (send's `at`) a
//     scheduled message sounds, in ms (FluidSynth starts it at its next
//     64-frame block, so 0 to 1.33 ms late at 48 kHz).
// Ends with one line of name=value figures.
//
//   node bench/web/audio-latency.mjs [--sends N] [--scheduled N]

import {openSoundPage} from '../../tests/web/rig.mjs';

function option(name, fallback) {
    const i = process.argv.indexOf(name);
    return i > 0 && i + 1 < process.argv.length ? Number(process.argv[i + 1]) : fallback;
}

function quantile(values, q) {
    const sorted = [...values].sort((a, b) => a - b);
    if (sorted.length === 0)
        return NaN;
    const at = (sorted.length - 1) * q;
    const low = Math.floor(at);
    const high = Math.ceil(at);
    return sorted[low] + (sorted[high] - sorted[low]) * (at - low);
}

// Runs in the page: live sends at irregular intervals, then scheduled sends.
async function measure(sends, scheduled) {
    const {createSound} = await import('./audio/sound.js');
    const sound = createSound({renderTimes: true});
    await sound.start();
    const context = sound.context;
    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    const settle = async (count) => {
        const deadline = performance.now() + 30000;
        while (performance.now() < deadline) {
            const timings = sound.timings();
            if (timings.length >= count && timings.every((t) => t.frame !== null))
                return timings;
            await pause(10);
        }
        throw new Error('the synthesizer did not report every message');
    };
    // Warm up: the first notes load their samples' caches.
    for (let i = 0; i < 10; ++i) {
        sound.send([0x90, 60 + (i % 15), i % 2 ? 0 : 127]);
        await pause(20);
    }
    await settle(10);
    sound.clearTimings();
    for (let i = 0; i < sends; ++i) {
        sound.send([0x90, 60 + ((i >> 1) % 15), i % 2 ? 0 : 127]);
        await pause(10 + ((i * 7919) % 31));
    }
    const live = await settle(sends);
    sound.clearTimings();
    const first = context.currentTime + 0.2;
    const ats = [];
    for (let i = 0; i < scheduled; ++i) {
        const at = first + i * 0.0371;  // off every render quantum's grid
        ats.push(at);
        sound.send([0x90, 60 + ((i >> 1) % 15), i % 2 ? 0 : 127], {at});
    }
    const timed = await settle(scheduled);
    const result = {
        sampleRate: context.sampleRate,
        baseLatencyMs: context.baseLatency * 1000,
        outputLatencyMs: (context.outputLatency || 0) * 1000,
        live: live.map(
            (t) => ({synth: t.synthMs - t.sentMs, worklet: t.workletMs - t.sentMs, report: t.reportedMs - t.sentMs})),
        scheduleErrors: timed.map((t, i) => (t.frame / context.sampleRate - ats[i]) * 1000),
    };
    await sound.close();
    return result;
}

const sends = option('--sends', 200);
const scheduled = option('--scheduled', 100);
const rig = await openSoundPage();
try {
    const r = await rig.page.evaluate(measure, sends, scheduled);
    const figures = (key) => r.live.map((l) => l[key]);
    const f = (x) => x.toFixed(3);
    const errors = r.scheduleErrors;
    console.log(
        `context ${r.sampleRate} Hz, base latency ${f(r.baseLatencyMs)} ms, output latency ${f(r.outputLatencyMs)} ms`);
    console.log(`send to synth (output timestamp): min ${f(Math.min(...figures('synth')))} max ${
        f(Math.max(...figures('synth')))} ms`);
    const agreement = r.live.map((l) => l.synth - l.worklet);
    console.log(
        `output-timestamp estimate less the audio thread's clock: median ${f(quantile(agreement, 0.5))} ms` +
        ` (the clock counts whole milliseconds)`);
    console.log(`schedule error: min ${f(Math.min(...errors))} max ${f(Math.max(...errors))} ms over ${errors.length}`);
    const absMax = Math.max(...errors.map(Math.abs));
    console.log(
        `web_audio send_to_synth_p50_ms=${f(quantile(figures('synth'), 0.5))} send_to_synth_p90_ms=${
            f(quantile(figures('synth'), 0.9))}` +
            ` worklet_clock_p50_ms=${f(quantile(figures('worklet'), 0.5))} worklet_clock_p90_ms=${
                f(quantile(figures('worklet'), 0.9))}` +
            ` report_p50_ms=${f(quantile(figures('report'), 0.5))} report_p90_ms=${
                f(quantile(figures('report'), 0.9))}` +
            ` schedule_error_max_ms=${f(absMax)} sends=${r.live.length} scheduled=${errors.length}`,
    );
} finally {
    await rig.close();
}
