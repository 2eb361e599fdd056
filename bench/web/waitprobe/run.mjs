// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Measures the wait candidates side by side in headless Chromium, served by a
// plain static server (Python's http.server: no COOP/COEP or other special
// headers) from the repository root, so the pages sit under a sub-path.
//
//   node bench/web/waitprobe/run.mjs [--only=A-timeout,B-worker] [--presses=200]
//                                    [--busy=15] [--visits=5] [--ahead=12]
//                                    [--json=FILE]
//
// Each candidate: `--visits` first visits in fresh browser profiles and second
// visits in the same ones (time to ready, medians), then one round idle and one round with
// `--busy` busy loops (`yes > /dev/null`) running. A round: presses on the pick
// buttons with the mouse and the touchscreen (press to worklet, pick lengths),
// a 22-note phrase (each note's error against its nominal time), and a phrase
// with nested presses (the order of the notes). Prints one line per round and
// ends with one line of name=value figures.

import {spawn} from 'node:child_process';
import {writeFileSync} from 'node:fs';
import {dirname, resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../../..');
const args = Object.fromEntries(
    process.argv.slice(2).map((a) => a.replace(/^--/, '').split('=')).map(([k, v]) => [k, v ?? '1']),
);
const kPresses = Number(args.presses || 200);
const kBusy = Number(args.busy ?? 15);
const kVisits = Number(args.visits || 5);
const kPort = 8000 + (process.pid % 1000);
const kBase = `http://127.0.0.1:${kPort}/bench/web/waitprobe/`;
const kAhead = Number(args.ahead || 12);
const kCandidates = {
    'A-timeout': 'a.html?timer=timeout',
    'A-mc': 'a.html?timer=mc',
    'A-ahead': `a.html?timer=timeout&ahead=${kAhead}`,
    'B-worker': 'b.html',
    'B-chain': 'b.html?chain=1',
    'B-ahead': `b.html?chain=1&ahead=${kAhead}`,
};
const only = args.only ? args.only.split(',') : Object.keys(kCandidates);
const phrase22 = Array.from({length: 22}, (_, i) => (i % 2 ? 200 : 400));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const quantile = (xs, q) => {
    const s = [...xs].sort((a, b) => a - b);
    return s.length ? s[Math.min(s.length - 1, Math.floor(q * s.length))] : NaN;
};
const maxAbs = (xs) => Math.max(...xs.map(Math.abs));
const r2 = (x) => Math.round(x * 100) / 100;

async function startServer() {
    const server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', String(kPort), '--directory', root], {
        stdio: ['ignore', 'ignore', 'ignore'],
    });
    for (let i = 0; i < 100; ++i) {
        try {
            if ((await fetch(kBase + 'a.html')).ok)
                return server;
        } catch {
        }
        await sleep(50);
    }
    throw new Error('static server did not start');
}

// Waits for the page to be ready, across the one reload candidate B makes on
// a first visit; returns the wall time from `t0` to then, and what
// `probe.ready` resolved with (that also waits for the first calibration).
async function waitReady(page, t0) {
    for (let i = 0; i < 50; ++i) {
        try {
            await page.waitForFunction(
                'window.probe && window.probe.readyAt !== undefined', {timeout: 20000, polling: 2});
            const wallMs = performance.now() - t0;
            return {wallMs, ...(await page.evaluate('probe.ready'))};
        } catch (e) {
            if (!/context|navigat|detached/i.test(String(e)))
                throw e;
            await sleep(2);
        }
    }
    throw new Error('page never became ready');
}

async function visit(context, url) {
    const page = await context.newPage();
    page.on('pageerror', (e) => console.error('page error:', e.message));
    const t0 = performance.now();
    await page.goto(url);
    return {page, ...(await waitReady(page, t0))};
}

async function centre(page, id) {
    const box = await (await page.$('#' + id)).boundingBox();
    return [box.x + box.width / 2, box.y + box.height / 2];
}

async function press(page, id, how = 'mouse') {
    const [x, y] = await centre(page, id);
    if (how === 'touch')
        await page.touchscreen.tap(x, y);
    else
        await page.mouse.click(x, y);
}

const dump = (page) => page.evaluate('probe.dump()');

// The notes of one press, in the order they took effect.
const notesOf = (log, h) => log.notes.filter((n) => n.h === h);

async function round(page) {
    const out = {};
    const ms = (log, frame) => (frame / log.sampleRate) * 1000;

    // Presses on the picks, apart enough that none nests.
    await dump(page);
    const picks = ['pick0', 'pick1', 'pick2'];
    for (let i = 0; i < kPresses; ++i) {
        await press(page, picks[i % 3], i < kPresses / 2 ? 'mouse' : 'touch');
        await sleep(130 + Math.random() * 20);
    }
    await sleep(300);
    let log = await dump(page);
    const lat = {mouse: [], touch: []};
    const heard = [];
    const dispatch = [];
    const lengths = [];
    let late = 0;
    for (const p of log.presses) {
        const [on, off] = notesOf(log, p.id);
        if (!on || !off)
            continue;
        lat[p.pointerType]?.push(on.arrDate - log.dateOrigin - p.t);
        heard.push(ms(log, on.effFrame) + log.outOffset - p.t);
        dispatch.push(p.handled - p.t);
        lengths.push(ms(log, off.effFrame - on.effFrame));
        late += (on.late ? 1 : 0) + (off.late ? 1 : 0);
    }
    const all = [...lat.mouse, ...lat.touch];
    Object.assign(out, {
        presses_seen: lengths.length,
        lat_med: r2(quantile(all, 0.5)),
        lat_p90: r2(quantile(all, 0.9)),
        lat_mouse_med: r2(quantile(lat.mouse, 0.5)),
        lat_touch_med: r2(quantile(lat.touch, 0.5)),
        heard_med: r2(quantile(heard, 0.5)),
        dispatch_med: r2(quantile(dispatch, 0.5)),
        pick_min: r2(Math.min(...lengths)),
        pick_med: r2(quantile(lengths, 0.5)),
        pick_max: r2(Math.max(...lengths)),
    });
    const gaps = log.gaps;
    out.quantum_gap_max = Math.max(...gaps);
    out.quantum_gap_zero = r2(gaps.filter((g) => g === 0).length / gaps.length);

    // A 22-note phrase on its own.
    await press(page, 'play22');
    await sleep(phrase22.reduce((a, b) => a + b) + 400);
    log = await dump(page);
    const notes = notesOf(log, log.presses[0].id);
    const errs = [];
    const sentErrs = [];
    const lenErrs = [];
    const wakeLate = [];
    let nominal = 0;
    for (let i = 0; i < phrase22.length; ++i) {
        const on = notes[2 * i];
        const off = notes[2 * i + 1];
        if (!on || !off)
            break;
        errs.push(ms(log, on.effFrame - notes[0].effFrame) - nominal);
        sentErrs.push(on.sent - notes[0].sent - nominal);
        nominal += phrase22[i];
        errs.push(ms(log, off.effFrame - notes[0].effFrame) - nominal);
        sentErrs.push(off.sent - notes[0].sent - nominal);
        lenErrs.push(ms(log, off.effFrame - on.effFrame) - phrase22[i]);
        wakeLate.push(off.sent - off.stamp);
        late += (on.late ? 1 : 0) + (off.late ? 1 : 0);
    }
    Object.assign(out, {
        phrase_notes: notes.length / 2,
        phrase_err_max: r2(maxAbs(errs)),
        phrase_err_last: r2(errs[errs.length - 1]),
        phrase_len_err_max: r2(maxAbs(lenErrs)),
        phrase_sent_err_max: r2(maxAbs(sentErrs)),
        wake_late_med: r2(quantile(wakeLate, 0.5)),
        wake_late_max: r2(Math.max(...wakeLate)),
        sched_late: late,
    });

    // Nested presses: two picks, one inside the other, during the phrase's
    // first note; a 10-note phrase during its fifth note, and a pick during
    // that phrase's third note. The desktop's order follows from the nesting.
    const t0 = performance.now();
    const at = async (ms, id) => {
        await sleep(Math.max(0, t0 + ms - performance.now()));
        await press(page, id);
    };
    await at(0, 'play22');
    await at(60, 'pick0');
    await at(110, 'pick1');
    await at(1300, 'play10');
    await at(1300 + 450, 'pick2');
    await sleep(phrase22.reduce((a, b) => a + b) + 2000 + 400 - (performance.now() - t0));
    log = await dump(page);
    const got = log.notes.map((n) => (n.on ? '+' : '-') + n.key);
    const expected = [];
    const note = (k) => expected.push('+' + k, '-' + k);
    expected.push('+60', '+40', '+41', '-41', '-40', '-60');
    for (let i = 1; i < 4; ++i)
        note(60 + i);
    expected.push('+64');
    note(80);
    note(81);
    expected.push('+82', '+42', '-42', '-82');
    for (let i = 3; i < 10; ++i)
        note(80 + i);
    expected.push('-64');
    for (let i = 5; i < 22; ++i)
        note(60 + i);
    out.nested_order_ok = got.join(' ') === expected.join(' ') ? 1 : 0;
    if (!out.nested_order_ok)
        out.nested_got = got.join(' ');
    return out;
}

function busyLoops(n) {
    return Array.from({length: n}, () => spawn('sh', ['-c', 'exec yes > /dev/null'], {stdio: 'ignore'}));
}

const server = await startServer();
const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: 'new',
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
});
const results = {};
try {
    for (const name of only) {
        const url = kBase + kCandidates[name];
        // Time to ready: fresh profiles for first visits, the same one again for
        // second visits; the last profile stays for the rounds.
        const firsts = [];
        const seconds = [];
        let context = null;
        let second = null;
        for (let i = 0; i < kVisits; ++i) {
            if (context)
                await context.close();
            context = await browser.createBrowserContext();
            const first = await visit(context, url);
            firsts.push(first);
            await first.page.close();
            second = await visit(context, url);
            seconds.push(second);
            if (i + 1 < kVisits)
                await second.page.close();
        }
        const page = second.page;
        const cal = await page.evaluate('probe.calibration');
        const load = {
            first_ready_ms: r2(quantile(firsts.map((v) => v.wallMs), 0.5)),
            first_page_ready_ms: r2(quantile(firsts.map((v) => v.readyAt), 0.5)),
            first_reloaded: firsts.every((v) => v.reloaded) ? 1 : 0,
            second_ready_ms: r2(quantile(seconds.map((v) => v.wallMs), 0.5)),
            second_page_ready_ms: r2(quantile(seconds.map((v) => v.readyAt), 0.5)),
            second_reloaded: seconds.some((v) => v.reloaded) ? 1 : 0,
            isolated: seconds.every((v) => v.isolated) ? 1 : 0,
            rtt_ms: r2(cal.rtt),
            out_minus_proc_ms: r2(cal.outOffset - cal.procOffset),
            base_latency_ms: r2(cal.baseLatency * 1000),
            output_latency_ms: r2(cal.outputLatency * 1000),
        };
        console.log(name, 'load', JSON.stringify(load));
        results[name] = {load};
        for (const busy of [0, kBusy]) {
            const loops = busyLoops(busy);
            try {
                await page.evaluate('probe.calibration = null');
                await page.evaluate(
                    'import("./probe.js").then((m) => m.calibrate()).then((c) => (probe.calibration = c))');
                const r = await round(page);
                const label = busy ? 'busy' : 'idle';
                results[name][label] = r;
                console.log(name, label, JSON.stringify(r));
            } finally {
                for (const p of loops)
                    p.kill();
            }
        }
        await context.close();
    }
} finally {
    await browser.close();
    server.kill();
}
if (args.json)
    writeFileSync(args.json, JSON.stringify(results, null, 1));
const line = [];
for (const [name, byPart] of Object.entries(results)) {
    for (const [part, figs] of Object.entries(byPart)) {
        for (const [k, v] of Object.entries(figs))
            if (typeof v === 'number')
                line.push(`${name}.${part}.${k}=${v}`);
    }
}
console.log('waitprobe ' + line.join(' '));
