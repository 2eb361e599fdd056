#!/usr/bin/env node
// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// What the page's sound costs at rest, two ways of resting side by side in
// headless Chromium (build the site first: tools/build-web.sh), each in a
// browser of its own, in turns over --rounds rounds:
//   blank      a blank page of the same server
//   worklet    the page's sound after one note, the context kept running
//              (setBusy) and the worklet resting (outputting silence without
//              FluidSynth)
//   suspended  the same, then the context suspended
// For each: the CPU time of the browser's renderer and utility processes
// over --rest seconds (ms, from the threads' schedstat), and then, --notes times, a note sent after a second
// of rest (the suspended context resumed just before it): the time from
// that moment until the audio clock passes the note's frame, and the note's
// length by its frames (the note-off sent 100 ms after the note-on's frame).
//
//   node bench/web/rest-probe.mjs [--rounds N] [--rest SECONDS] [--notes N] [--pulse]
//
// --pulse: the browsers play into a PulseAudio server of the probe's own
//   with a null sink (Debian's pulseaudio) instead of the silent fallback.
// Ends with one line of name=value figures.

import {cpuTicks, kBlankPage, kPrefix, privateEnv, site, startPulse} from '../../tests/web/rig.mjs';
import {startServer} from '../../tools/web/serve.mjs';
import puppeteer from 'puppeteer-core';

function option(name, fallback) {
    const i = process.argv.indexOf(name);
    return i > 0 && i + 1 < process.argv.length ? Number(process.argv[i + 1]) : fallback;
}
const rounds = option('--rounds', 2);
const restSeconds = option('--rest', 15);
const notes = option('--notes', 10);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted.length === 0 ? NaN : sorted[sorted.length >> 1];
};

// Defined in the page: the sound made, one note played, and once its tail
// has died away (the synthesizer no longer renders) the context suspended
// if `suspend`.
async function setUp(suspend) {
    const {createSound} = await import('./audio/sound.js');
    const sound = createSound();
    window.probeSound = sound;
    await sound.start();
    // The worklet alone rests: the sound is kept from suspending its context.
    if (!suspend)
        sound.setBusy(true);
    const id = sound.send([0x90, 67, 127]);
    sound.send([0x90, 67, 0], {after: {id, seconds: 0.1}});
    let last = -1;
    for (;;) {
        await new Promise((resolve) => setTimeout(resolve, 250));
        const now = await sound.renderedFrames();
        if (now === last)
            break;
        last = now;
    }
    if (suspend)
        await sound.context.suspend();
}

// Defined in the page: `count` notes, each after a second of rest, sent at
// once (the context resumed first if it was suspended): the ms from then
// until the audio clock passed the note-on's frame, and the note's length
// in ms by its frames.
async function notesAfterRest(count, suspended) {
    const sound = window.probeSound;
    const context = sound.context;
    const rate = context.sampleRate;
    const results = [];
    for (let i = 0; i < count; ++i) {
        if (suspended)
            await context.suspend();
        await new Promise((resolve) => setTimeout(resolve, 1000));
        const t0 = performance.now();
        if (suspended)
            context.resume();
        const on = sound.send([0x90, 67, 127]);
        const off = sound.send([0x90, 67, 0], {after: {id: on, seconds: 0.1}});
        let heardMs = null;
        while (performance.now() - t0 < 5000) {
            const frame = sound.appliedFrame(on);
            if (heardMs === null && frame !== null && context.currentTime * rate >= frame)
                heardMs = performance.now() - t0;
            if (heardMs !== null && sound.appliedFrame(off) !== null)
                break;
            await new Promise((resolve) => setTimeout(resolve, 1));
        }
        const offFrame = sound.appliedFrame(off);
        results.push({heardMs, heldMs: offFrame === null ? null : ((offFrame - sound.appliedFrame(on)) * 1000) / rate});
        // Until the tail is over.
        await new Promise((resolve) => setTimeout(resolve, 1500));
    }
    return results;
}

const pulse = process.argv.includes('--pulse') ? await startPulse() : null;
const pages = new Map([
    [kBlankPage, {type: 'text/html; charset=utf-8', body: '<!doctype html><meta charset="utf-8"><title>blank</title>'}]
]);
const {server, address} = await startServer({port: 0, dir: site, prefix: kPrefix, pages});
const candidates = ['blank', 'worklet', 'suspended'];
const figures = new Map(candidates.map((c) => [c, {renderers: [], utilities: [], heard: [], held: []}]));
try {
    for (let round = 0; round < rounds; ++round) {
        for (const candidate of candidates) {
            const browser = await puppeteer.launch({
                executablePath: '/usr/bin/chromium',
                env: privateEnv(pulse ? {PULSE_SERVER: pulse.address} : {}),
                headless: false,
                args: ['--headless=new', '--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
            });
            try {
                const [page] = await browser.pages();
                await page.goto(`${address}${kPrefix}${kBlankPage}`);
                if (candidate !== 'blank')
                    await page.evaluate(setUp, candidate === 'suspended');
                await sleep(2000);
                const ns = (type) => cpuTicks(browser, type, {ns: true});
                const before = [ns('renderer'), ns('utility')];
                await sleep(restSeconds * 1000);
                const f = figures.get(candidate);
                f.renderers.push((ns('renderer') - before[0]) / 1e6);
                f.utilities.push((ns('utility') - before[1]) / 1e6);
                if (candidate !== 'blank') {
                    for (const {heardMs, heldMs} of await page.evaluate(
                             notesAfterRest, notes, candidate === 'suspended')) {
                        f.heard.push(heardMs ?? Infinity);
                        f.held.push(heldMs ?? NaN);
                    }
                }
                console.log(
                    `round ${round + 1} ${candidate}: renderers ${f.renderers.at(-1).toFixed(1)} ms, utilities ` +
                    `${f.utilities.at(-1).toFixed(1)} ms` +
                    (f.heard.length ? `; heard ${f.heard.slice(-notes).map((v) => v.toFixed(1)).join(' ')} ms` : ''));
            } finally {
                await browser.close();
            }
        }
    }
} finally {
    server.close();
    pulse?.stop();
}
const sum = (values) => values.reduce((a, b) => a + b, 0);
const blank = figures.get('blank');
const line = [`rest_probe rest_s=${restSeconds} rounds=${rounds} pulse=${pulse !== null}`];
for (const candidate of candidates) {
    const f = figures.get(candidate);
    line.push(`${candidate}_renderer_ms=${sum(f.renderers).toFixed(1)} ${candidate}_utility_ms=${
        sum(f.utilities).toFixed(1)}`);
    if (candidate === 'blank')
        continue;
    line.push(`${candidate}_renderer_ratio=${(sum(f.renderers) / Math.max(sum(blank.renderers), 1)).toFixed(2)}`);
    line.push(`${candidate}_heard_p50_ms=${median(f.heard).toFixed(1)} ${candidate}_heard_max_ms=${
        Math.max(...f.heard).toFixed(1)}`);
    line.push(`${candidate}_held_min_ms=${Math.min(...f.held).toFixed(1)} ${candidate}_held_max_ms=${
        Math.max(...f.held).toFixed(1)}`);
}
console.log(line.join(' '));
