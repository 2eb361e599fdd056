#!/usr/bin/env node
// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The first pick of the page in a browser just started, in headless
// Chromium: each run starts a fresh browser (a new profile), opens the site,
// waits for the form (and --settle MS more), and clicks a grid button with
// the mouse.
//   press_to_sound: from the pointerdown to the audio clock passing the
//     note-on's frame, in ms: when the note is rendered, however soon the
//     worklet took it;
//   held: the note's length by the frames at which the synthesizer applied
//     its note-on and note-off, in ms (the lesson asks for 100).
// Ends with one line of name=value figures.
//
//   node bench/web/first-pick.mjs [--runs N] [--settle MS] [--gesture] [--pulse] [--site DIR]
//
// --gesture: the browser lets audio start only after a gesture, as browsers
//   do by default (otherwise it lets it start at once, as the tests' does).
// --pulse: the browser plays into a PulseAudio server of the bench's own
//   with a null sink (Debian's pulseaudio), not its silent fallback output:
//   a sound server's start-up is part of what a fresh browser waits for.
// --site: serves that built site (another build of build/web) instead.

import puppeteer from 'puppeteer-core';
import {startServer} from '../../tools/web/serve.mjs';
import {kPrefix, privateEnv, site, startPulse} from '../../tests/web/rig.mjs';

function option(name, fallback) {
    const i = process.argv.indexOf(name);
    return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}
const flag = (name) => process.argv.includes(name);

const runs = Number(option('--runs', 5));
const settleMs = Number(option('--settle', 0));
const dir = option('--site', site);
const policy = flag('--gesture') ? 'document-user-activation-required' : 'no-user-gesture-required';

const pulse = flag('--pulse') ? await startPulse() : null;
const {server, address} = await startServer({port: 0, dir, prefix: kPrefix, pages: new Map()});
const f = (x) => x.toFixed(1);
const results = [];
try {
    for (let run = 0; run < runs; ++run) {
        const browser = await puppeteer.launch({
            executablePath: '/usr/bin/chromium',
            env: privateEnv(pulse ? {PULSE_SERVER: pulse.address} : {}),
            headless: false,
            args: ['--headless=new', '--no-sandbox', `--autoplay-policy=${policy}`],
        });
        try {
            const page = await browser.newPage();
            await page.setViewport({width: 1424, height: 921});
            // Read without a gesture: puppeteer's own evaluate counts as one.
            const cdp = await page.createCDPSession();
            const read = async (expression) =>
                (await cdp.send(
                     'Runtime.evaluate', {expression, userGesture: false, returnByValue: true, awaitPromise: true}))
                    .result.value;
            await page.goto(`${address}${kPrefix}`);
            const deadline = Date.now() + 15000;
            while (!(await read('document.documentElement.dataset.ready === "true"'))) {
                if (Date.now() > deadline)
                    throw new Error('the page did not get ready');
                await new Promise((resolve) => setTimeout(resolve, 10));
            }
            // Notes the press's time, and when the audio clock passes each frame
            // the synthesizer reports.
            await read(`(() => {
        const sound = window.onkaiPage.sound;
        window.bench = { pressMs: null, passed: new Map() };
        document.addEventListener('pointerdown', () => { window.bench.pressMs ??= performance.now(); },
                                  { capture: true });
        const watch = () => {
          const context = sound.context;
          if (context) {
            const now = Math.round(context.currentTime * context.sampleRate);
            for (const t of sound.timings())
              if (t.frame !== null && t.frame <= now && !window.bench.passed.has(t.id))
                window.bench.passed.set(t.id, performance.now());
          }
          setTimeout(watch, 1);
        };
        watch();
      })()`);
            if (settleMs > 0)
                await new Promise((resolve) => setTimeout(resolve, settleMs));
            await page.click('button[data-name="Command4(20)"]');
            let r = null;
            const until = Date.now() + 20000;
            while (!r) {
                if (Date.now() > until)
                    throw new Error('the pick did not sound');
                await new Promise((resolve) => setTimeout(resolve, 20));
                r = await read(`(() => {
          const { sound } = window.onkaiPage;
          const [on, off] = sound.timings();
          if (!off || off.frame === null || !window.bench.passed.has(on.id)) return null;
          return { press: window.bench.passed.get(on.id) - window.bench.pressMs,
                   held: (((off.frame - off.skipped) - (on.frame - on.skipped)) * 1000) / sound.context.sampleRate };
        })()`);
            }
            results.push(r);
            console.log(`run ${run + 1}: heard ${f(r.press)} ms after the press, held ${f(r.held)} ms`);
        } finally {
            await browser.close();
        }
    }
} finally {
    server.close();
    pulse?.stop();
}
const list = (key) => results.map((r) => r[key]);
console.log(
    `web_first_pick press_to_sound_min_ms=${f(Math.min(...list('press')))}` +
    ` press_to_sound_max_ms=${f(Math.max(...list('press')))}` +
    ` held_min_ms=${f(Math.min(...list('held')))} held_max_ms=${f(Math.max(...list('held')))} runs=${runs}` +
    ` gesture=${flag('--gesture')} pulse=${pulse !== null} settle_ms=${settleMs}`);
