#!/usr/bin/env node
// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The web edition in headless Chromium, served from 127.0.0.1 under a
// sub-path (build it first: tools/build-web.sh). A first visit in a fresh
// profile, then presses on the page:
//   bytes_gzip             everything the first visit transfers (the page's
//                          requests and the service worker's store), each
//                          file gzipped at level 9, summed
//   form_ms, ready_ms      performance marks 'onkai-form' (the form shown) and
//                          'onkai-ready' (the lesson made, the sound ready),
//                          from navigation start; the sound is started by a
//                          press dispatched as soon as the lesson is made
//   first_sound_ms         that first press (a pick) to its note reaching the
//                          synthesizer (the sound's timings' synthMs)
//   press_to_synth_p50_ms  the median over --presses mouse presses on the
//                          grid, from the timeStamp of the click event (the
//                          event a button acts on) to the note's synthMs;
//                          from pointerdown (which adds the button's hold)
//                          it is listed above the figures
//   phrase_error_max_ms    ４小節再生 after 初期画面: the largest distance of a
//                          message's frame from its time on the core's clock,
//                          both counted from the phrase's first message
//   first_visit_bytes_ratio  the body bytes the server sent in the first
//                          visit (until the service worker is active and the
//                          first pick has sounded), over the bytes of all the
//                          site's files
//   cpu_rest_ratio         the CPU time of the browser's renderer processes
//                          over --rest seconds (30) of rest after that pick,
//                          over the same for a blank page of the same server
//                          in a browser of its own, measured first; from
//                          /proc, in clock ticks
//   cpu_rest_settled_ratio the same over --rest seconds that begin 40 s
//                          after each browser's start, once Chromium's own
//                          round of work after its start is over (in the
//                          window above it is most of the blank page's
//                          ticks), in ns from the threads' schedstat
//   form_ms_10mbit, ready_ms_10mbit, form_ms_slow
//                          form_ms and ready_ms of a first visit in a fresh
//                          browser whose network Chromium holds to 10 Mbit/s
//                          and 40 ms (a school's network), and form_ms at
//                          1.6 Mbit/s and 150 ms (a class on one access
//                          point): the median of --visits visits (3) each
// The largest files are listed first; the last line is the figures.
//
//   node bench/web/bench-web.mjs [--presses N] [--rest SECONDS] [--visits N] [--site DIR]
// --site: serves that built site (another build of build/web) instead.

import {readdirSync, readFileSync, statSync} from 'node:fs';
import {join} from 'node:path';
import {gzipSync} from 'node:zlib';
import {isCompressedCopy} from '../../tools/web/compress-site.mjs';
import {startServer} from '../../tools/web/serve.mjs';
import {kRunCaseSource, lessonCases} from '../../tests/web/cases.mjs';
import {countServedBytes, cpuTicks, kBlankPage, kPrefix, launchBrowser, site} from '../../tests/web/rig.mjs';

const kFourBarCase = 'four bars with nothing chosen';

function option(name, fallback) {
    const i = process.argv.indexOf(name);
    return i > 0 && i + 1 < process.argv.length ? Number(process.argv[i + 1]) : fallback;
}

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const mid = sorted.length >> 1;
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// Runs in every new document: the first pick, pressed as soon as the lesson
// is made (the press starts the sound), and every pointerdown's and click's
// time.
function instrumentPage() {
    window.onkaiRenderTimes = true;  // the sound's timings give synthMs
    window.benchPresses = {pointerdown: [], click: []};
    for (const type of ['pointerdown', 'click'])
        document.addEventListener(type, (event) => window.benchPresses[type].push(event.timeStamp), {capture: true});
    new MutationObserver((_, observer) => {
        if (!document.documentElement?.dataset.ready)
            return;
        observer.disconnect();
        window.benchFirstPressMs = performance.now();
        document.dispatchEvent(new PointerEvent('pointerdown', {bubbles: true}));
        document.querySelector('button[data-name="Command4(20)"]').click();
    }).observe(document, {subtree: true, attributes: true, attributeFilter: ['data-ready']});
}

const waitIn = (page, check, arg, timeout = 30000) =>
    page.waitForFunction(check, {timeout, polling: 10}, arg).then((h) => h.jsonValue());

// A network's speed (Mbit/s both ways) and round trip (ms) as Chromium's
// devtools emulate them.
const networkConditions = ({mbit, latencyMs}) => ({
    offline: false,
    latency: latencyMs,
    downloadThroughput: (mbit * 1e6) / 8,
    uploadThroughput: (mbit * 1e6) / 8,
});

// A first visit in a fresh browser on an emulated network: its page's
// requests and its service worker's alike. Resolves with { formMs, readyMs }.
async function throttledVisit(url, network) {
    const conditions = networkConditions(network);
    const browser = await launchBrowser();
    try {
        browser.on('targetcreated', async (target) => {
            if (target.type() !== 'service_worker')
                return;
            try {
                const session = await target.createCDPSession();
                await session.send('Network.enable');
                await session.send('Network.emulateNetworkConditions', conditions);
            } catch {
                // The worker ended first.
            }
        });
        const [page] = await browser.pages();
        await page.setViewport({width: 1424, height: 921});
        const session = await page.createCDPSession();
        await session.send('Network.enable');
        await session.send('Network.emulateNetworkConditions', conditions);
        await page.evaluateOnNewDocument(instrumentPage);
        await page.goto(url, {timeout: 120000});
        return await waitIn(page, () => {
            const [form] = performance.getEntriesByName('onkai-form');
            const [ready] = performance.getEntriesByName('onkai-ready');
            return form && ready ? {formMs: form.startTime, readyMs: ready.startTime} : null;
        }, undefined, 120000);
    } finally {
        await browser.close();
    }
}

async function throttledVisits(url, network, visits) {
    const results = [];
    for (let i = 0; i < visits; ++i)
        results.push(await throttledVisit(url, network));
    const form = median(results.map((r) => r.formMs));
    const ready = median(results.map((r) => r.readyMs));
    console.log(
        `${network.mbit} Mbit/s, ${network.latencyMs} ms: form ${
            results.map((r) => r.formMs.toFixed(0)).join(' ')} ms, ` +
        `ready ${results.map((r) => r.readyMs.toFixed(0)).join(' ')} ms`);
    return {form, ready};
}

async function firstVisit(page, url) {
    await page.evaluateOnNewDocument(instrumentPage);
    await page.goto(url);
    await waitIn(
        page,
        async () => (await navigator.serviceWorker.getRegistration())?.active?.state === 'activated' &&
            performance.getEntriesByName('onkai-ready').length > 0,
        undefined, 60000);
    return waitIn(page, () => {
        const [first] = window.onkaiPage.sound.timings();
        if (!first || first.synthMs === null)
            return null;
        return {
            formMs: performance.getEntriesByName('onkai-form')[0].startTime,
            readyMs: performance.getEntriesByName('onkai-ready')[0].startTime,
            firstSoundMs: first.synthMs - window.benchFirstPressMs,
        };
    });
}

// The bytes of every file under dir (not the precompressed copies).
function treeBytes(dir) {
    let total = 0;
    for (const entry of readdirSync(dir, {withFileTypes: true})) {
        const path = join(dir, entry.name);
        if (entry.isDirectory())
            total += treeBytes(path);
        else if (!isCompressedCopy(path))
            total += statSync(path).size;
    }
    return total;
}

// The CPU ticks over `seconds` of rest from now of the renderers and of the
// browser's other helpers (the audio service's among them).
async function restTicks(browser, seconds) {
    await new Promise((resolve) => setTimeout(resolve, 2000));  // what the last load left to do
    const before = [cpuTicks(browser, 'renderer'), cpuTicks(browser, 'utility')];
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    return {renderers: cpuTicks(browser, 'renderer') - before[0], utilities: cpuTicks(browser, 'utility') - before[1]};
}

// Chromium does a round of work of its own, once, about 30 s after it
// starts (a blank page's renderer included: 5 to 30 ticks, varying from
// run to run); the renderers' CPU time (in ns: a blank page at rest uses
// less than a tick a second) over `seconds` that begin kStartedMs after the
// browser's launch at `launchedMs` (Date.now()) leaves it out.
const kStartedMs = 40000;
async function settledRestTicks(browser, launchedMs, seconds) {
    const wait = launchedMs + kStartedMs - Date.now();
    if (wait > 0)
        await new Promise((resolve) => setTimeout(resolve, wait));
    const before = cpuTicks(browser, 'renderer', {ns: true});
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    return cpuTicks(browser, 'renderer', {ns: true}) - before;
}

async function centre(page, selector) {
    return page.$eval(selector, (e) => {
        const r = e.getBoundingClientRect();
        return {x: r.left + r.width / 2, y: r.top + r.height / 2};
    });
}

// Mouse presses on the grid, each a new pick (rows of one column in turn),
// one at a time; the press to its note-on's synthMs.
async function pressLatencies(page, presses) {
    await page.evaluate(() => {
        window.benchPresses = {pointerdown: [], click: []};
        window.onkaiPage.sound.clearTimings();
    });
    const buttons = [
        await centre(page, 'button[data-name="Command4(19)"]'), await centre(page, 'button[data-name="Command4(21)"]')
    ];
    for (let i = 0; i < presses; ++i) {
        const {x, y} = buttons[i % 2];
        await page.mouse.click(x, y);
        // The pick's note is over before the next press.
        await waitIn(page, (n) => {
            const {sound, lesson} = window.onkaiPage;
            return sound.timings().length >= 2 * n && lesson.depth() === 0;
        }, i + 1);
    }
    const {pressed, notes, sent} = await waitIn(page, (n) => {
        const ons = window.onkaiPage.sound.timings().filter((t) => t.bytes[2] > 0);
        if (ons.length < n || ons.some((t) => t.synthMs === null))
            return null;
        return {pressed: window.benchPresses, notes: ons.map((t) => t.synthMs), sent: ons.map((t) => t.sentMs)};
    }, presses);
    return {
        fromClick: notes.map((ms, i) => ms - pressed.click[i]),
        fromPointerdown: notes.map((ms, i) => ms - pressed.pointerdown[i]),
        toSend: sent.map((ms, i) => ms - pressed.click[i]),
    };
}

async function phraseError(page) {
    const c = lessonCases.find((k) => k.name === kFourBarCase);
    await page.click('button[data-name="Command1"]');
    await page.evaluate(() => window.onkaiPage.sound.clearTimings());
    await page.click('button[data-name="Command3"]');
    const {rate, frames} = await waitIn(page, (n) => {
        const {sound, lesson} = window.onkaiPage;
        const timings = sound.timings();
        if (timings.length < n || lesson.depth() > 0 || timings.some((t) => t.frame === null))
            return null;
        // In what is heard, at the context's rate.
        return {rate: sound.context.sampleRate, frames: timings.map((t) => t.frame - t.skipped)};
    }, c.messages.length, 60000);
    const nominal = await page.evaluate(async (source, k) => {
        const runCase = (0, eval)(source);
        const {loadCore} = await import('./core/lesson.js');
        const core = await loadCore();
        return runCase((view, sink) => new core.WebLesson(view, sink), k).messages.map((m) => m.atMs);
    }, kRunCaseSource, c);
    if (frames.length !== nominal.length)
        throw new Error(`${frames.length} messages, not ${nominal.length}`);
    return Math.max(...frames.map((f, i) => Math.abs(((f - frames[0]) * 1000) / rate - (nominal[i] - nominal[0]))));
}

async function main() {
    const presses = option('--presses', 100);
    const rest = option('--rest', 30);
    const visits = option('--visits', 3);
    const siteDir = process.argv.includes('--site') ? process.argv[process.argv.indexOf('--site') + 1] : site;
    const pages = new Map([[
        kBlankPage,
        {type: 'text/html; charset=utf-8', body: '<!doctype html><meta charset="utf-8"><title>blank</title>'}
    ]]);
    const {server, address} = await startServer({port: 0, dir: siteDir, prefix: kPrefix, pages});
    const requested = new Set();
    const served = countServedBytes(server);
    const servedTwice = new Set();
    server.on('request', (request, response) => {
        const path = decodeURIComponent(new URL(request.url, address).pathname);
        if (path.startsWith(kPrefix)) {
            const file = path.slice(kPrefix.length) || 'index.html';
            response.on('finish', () => {
                if (response.statusCode === 200 && requested.has(file))
                    servedTwice.add(file);
                requested.add(file);
            });
        }
    });
    const blankLaunched = Date.now();
    const blankBrowser = await launchBrowser();
    let blankTicks;
    try {
        const [blank] = await blankBrowser.pages();
        await blank.goto(`${address}${kPrefix}${kBlankPage}`);
        blankTicks = await restTicks(blankBrowser, rest);
        blankTicks.settled = await settledRestTicks(blankBrowser, blankLaunched, rest);
    } finally {
        await blankBrowser.close();
    }
    requested.clear();
    servedTwice.clear();
    served.reset();
    const launched = Date.now();
    const browser = await launchBrowser();
    try {
        const [page] = await browser.pages();
        await page.setViewport({width: 1424, height: 921});
        const visit = await firstVisit(page, `${address}${kPrefix}`);
        const firstVisitBytes = served.bytes;
        const siteBytes = treeBytes(siteDir);
        console.log(
            `first visit: ${(firstVisitBytes / 1e6).toFixed(3)} MB served for ${
                (siteBytes / 1e6).toFixed(3)} MB of files; ` +
            `served whole more than once: ${[...servedTwice].join(' ') || 'none'}`);
        // Rest once the pick's note is over.
        await waitIn(page, () => window.onkaiPage.lesson.depth() === 0);
        const pageTicks = await restTicks(browser, rest);
        pageTicks.settled = await settledRestTicks(browser, launched, rest);
        console.log(
            `${rest} s of rest: ${pageTicks.renderers} ticks of the renderers, a blank page's ${
                blankTicks.renderers}; ` +
            `of the utility processes ${pageTicks.utilities}, a blank page's ${blankTicks.utilities}; ` +
            `from ${kStartedMs / 1000} s after the browser's start on, ${(pageTicks.settled / 1e6).toFixed(1)} ms ` +
            `of the renderers, a blank page's ${(blankTicks.settled / 1e6).toFixed(1)} ms`);
        const sizes = [...requested]
                          .map((file) => {
                              const path = join(siteDir, file.endsWith('/') ? `${file}index.html` : file);
                              return {file, gzip: gzipSync(readFileSync(path), {level: 9}).length};
                          })
                          .sort((a, b) => b.gzip - a.gzip);
        const total = sizes.reduce((sum, s) => sum + s.gzip, 0);
        console.log(`first visit: ${sizes.length} files, ${(total / 1e6).toFixed(3)} MB gzipped; largest:`);
        for (const {file, gzip} of sizes.slice(0, 6))
            console.log(`  ${(gzip / 1e3).toFixed(1).padStart(8)} KB  ${file}`);
        const latencies = await pressLatencies(page, presses);
        console.log(
            `press to synthesizer from pointerdown: median ${median(latencies.fromPointerdown).toFixed(2)} ms; ` +
            `click to the note's send: median ${median(latencies.toSend).toFixed(2)} ms`);
        const phrase = await phraseError(page);
        const school = await throttledVisits(`${address}${kPrefix}`, {mbit: 10, latencyMs: 40}, visits);
        const slow = await throttledVisits(`${address}${kPrefix}`, {mbit: 1.6, latencyMs: 150}, visits);
        console.log(
            `web bytes_gzip=${total} form_ms=${visit.formMs.toFixed(1)} ready_ms=${visit.readyMs.toFixed(1)} ` +
            `first_sound_ms=${visit.firstSoundMs.toFixed(1)} press_to_synth_p50_ms=${
                median(latencies.fromClick).toFixed(2)} ` +
            `phrase_error_max_ms=${phrase.toFixed(2)} ` +
            `first_visit_bytes_ratio=${(firstVisitBytes / siteBytes).toFixed(3)} ` +
            `cpu_rest_ratio=${(pageTicks.renderers / Math.max(blankTicks.renderers, 1)).toFixed(2)} ` +
            `cpu_rest_settled_ratio=${(pageTicks.settled / Math.max(blankTicks.settled, 1e6)).toFixed(2)} ` +
            `form_ms_10mbit=${school.form.toFixed(1)} ready_ms_10mbit=${school.ready.toFixed(1)} ` +
            `form_ms_slow=${slow.form.toFixed(1)}`);
    } finally {
        await browser.close();
        server.close();
    }
}

await main();
