#!/usr/bin/env node
// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The class view (class.html) in headless Chromium with a class of 40
// melody files given to its file chooser, --runs times (5) in a fresh tab:
//   class_view_ready_ms_40     from the chooser's change event (the files
//                              arriving) to the first frame after every
//                              card is shown with its staff drawn; median
//   class_view_ready_max_ms_40 the slowest run's
//   class_view_longest_task_ms_40  the longest task (PerformanceObserver
//                              'longtask', 50 ms and over; 0 when none) from
//                              that change event to that frame, the
//                              largest over the runs
//   class_view_frame_gap_max_ms    during 順番に再生 of the 40, the longest
//                              gap between two animation frames over its
//                              first --play seconds (5), the largest over
//                              the runs
// Build the site first (tools/build-web.sh). The last line is the figures.
//
//   node bench/web/class-view.mjs [--runs N] [--play SECONDS]

import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {openRig} from '../../tests/web/rig.mjs';

function option(name, fallback) {
    const i = process.argv.indexOf(name);
    return i > 0 && i + 1 < process.argv.length ? Number(process.argv[i + 1]) : fallback;
}
const runs = option('--runs', 5);
const playSeconds = option('--play', 5);
const kScales = ['minyo', 'miyakobushi', 'ritsu', 'ryukyu'];
const kInstruments = ['piano', 'koto', 'shamisen', 'shakuhachi'];

const work = mkdtempSync(join(tmpdir(), 'onkai-class-bench-'));
const paths = Array.from({length: 40}, (_, i) => {
    const slots = Array.from({length: 14}, (_, s) => (i * 5 + s * 3) % 7);
    const path = join(work, `旋律 (${i + 1}).onkai`);
    writeFileSync(
        path,
        `{"format": "onkai-melody", "version": 1, "slots": [${slots.join(', ')}], ` +
            `"scale": "${kScales[i % 4]}", "instrument": "${kInstruments[(i >> 2) % 4]}", "quarter_ms": 400}\n`);
    return path;
});

function instrumentPage() {
    window.benchLongTasks = [];
    new PerformanceObserver((list) => {
        for (const entry of list.getEntries())
            window.benchLongTasks.push({start: entry.startTime, ms: entry.duration});
    }).observe({type: 'longtask', buffered: true});
    document.addEventListener('change', (event) => {
        window.benchArrived = event.timeStamp;
    }, {capture: true});
}

const rig = await openRig();
const ready = [];
const longest = [];
const gaps = [];
try {
    for (let run = 0; run < runs; ++run) {
        const page = await rig.browser.newPage();
        await page.setViewport({width: 1400, height: 900});
        await page.evaluateOnNewDocument(instrumentPage);
        await page.goto(`${rig.url}class.html`);
        await page.waitForSelector('html[data-ready]', {timeout: 30000});
        const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('[data-action=openFiles]')]);
        await chooser.accept(paths);
        const figures =
            await page
                .waitForFunction(
                    () => {
                        const view = window.onkaiClass;
                        if (!view.lastLoad || view.lastLoad.cards !== 40)
                            return null;
                        return new Promise(
                            (resolve) => requestAnimationFrame(
                                () => requestAnimationFrame((frameMs) => {
                                    const from = window.benchArrived;
                                    const tasks = window.benchLongTasks.filter(
                                        (t) => t.start + t.ms >= from && t.start <= frameMs);
                                    resolve(
                                        {readyMs: frameMs - from, longestMs: Math.max(0, ...tasks.map((t) => t.ms))});
                                })));
                    },
                    {timeout: 30000, polling: 'raf'})
                .then((h) => h.jsonValue());
        ready.push(figures.readyMs);
        longest.push(figures.longestMs);
        await page.click('[data-action=playAll]');
        const gap = await page.evaluate(
            (seconds) => new Promise((resolve) => {
                let last = null;
                let worst = 0;
                const until = performance.now() + seconds * 1000;
                const frame = (now) => {
                    if (last !== null)
                        worst = Math.max(worst, now - last);
                    last = now;
                    if (now < until)
                        requestAnimationFrame(frame);
                    else
                        resolve(worst);
                };
                requestAnimationFrame(frame);
            }),
            playSeconds);
        gaps.push(gap);
        await page.click('[data-action=stop]');
        await page.close();
    }
} finally {
    await rig.close();
    rmSync(work, {recursive: true, force: true});
}
const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const mid = sorted.length >> 1;
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const round = (v) => Math.round(v * 10) / 10;
console.log(
    `runs: ready ${ready.map(round).join(' ')} ms; longest task ${longest.map(round).join(' ')} ms; ` +
    `frame gap ${gaps.map(round).join(' ')} ms`);
console.log(
    `class_view_ready_ms_40=${round(median(ready))} class_view_ready_max_ms_40=${round(Math.max(...ready))} ` +
    `class_view_longest_task_ms_40=${round(Math.max(...longest))} class_view_frame_gap_max_ms=${
        round(Math.max(...gaps))}`);
