// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// A minute of quick presses on the page in Debian's Chromium: 8 grid taps a
// second, with the play buttons pressed among them, then 初期画面. The
// page's timer runs the lesson a little ahead of each wait's end, so many
// taps come with a time the lesson has already passed. No message may sound
// more than 50 ms after the lesson sent it, nothing may sound a second after
// the last phrase has ended, 初期画面 leaves nothing held in the worklet, and
// no key may be left ringing.
//   tools/build-web.sh && node --test tests/web/storm.test.mjs

import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';

import {openRig, openTab, poll} from './rig.mjs';

const kDesign = {
    width: 1424,
    height: 921
};
const kStormMs = 60000;
const kTapEveryMs = 125;      // 8 taps a second
const kPlayEvery = 48;        // every 48th press (every 6 s) plays, two bars and four in turn
const kLateMs = 50;           // the most a message may sound after the time it was sent for
const kQuietAfterMs = 1000;   // nothing sounds this long after the last phrase's end
const kIdleWithinMs = 40000;  // the lesson has ended its last phrase by then

let rig;
before(async () => {
    rig = await openRig();
});
after(async () => {
    await rig?.close();
});

// The same presses on every run: a small linear congruential generator.
function grid(seed) {
    let state = seed;
    return () => {
        state = (state * 1103515245 + 12345) % 2147483648;
        return state % 84;
    };
}

// Defined in the page: records every message the lesson hands the sound,
// with the frame at which one sent at that moment at once would sound, and
// the frame at which the synthesizer sounded each.
function recordSound() {
    const {sound} = window.onkaiPage;
    const log = {sent: [], applied: new Map(), dropped: new Set()};
    window.stormLog = log;
    const send = sound.send.bind(sound);
    sound.send = (bytes, options) => {
        const sentMs = performance.now();
        const id = send(bytes, options);
        const rate = sound.context.sampleRate;
        log.sent.push({
            id,
            bytes: Array.from(bytes),
            sentMs,
            nowFrame: sound.frameAt(sentMs),
            atFrame: options?.at === undefined ? null : Math.round(options.at * rate)
        });
        return id;
    };
    sound.node.port.addEventListener('message', (event) => {
        if (event.data.type === 'dropped')
            event.data.ids.forEach((id) => log.dropped.add(id));
        if (event.data.type !== 'applied')
            return;
        for (const [id, frame] of event.data.records)
            log.applied.set(id, frame);
    });
}

// Defined in the page: resolves with the first time (performance.now()) at
// which the lesson waits for nothing, or null after `withinMs`.
function whenIdle(withinMs) {
    const {lesson} = window.onkaiPage;
    const until = performance.now() + withinMs;
    return new Promise((resolve) => {
        const look = () => {
            if (lesson.depth() === 0)
                resolve(performance.now());
            else if (performance.now() > until)
                resolve(null);
            else
                setTimeout(look, 2);
        };
        look();
    });
}

// Defined in the page: what was sent, each with the frame it sounded at (or
// null while the worklet still holds it or once it was dropped), and the
// frames of `ms` and now.
function soundLog(ms) {
    const {sound} = window.onkaiPage;
    const {sent, applied, dropped} = window.stormLog;
    return {
        rate: sound.context.sampleRate,
        endFrame: ms === null ? null : sound.frameAt(ms),
        nowFrame: sound.frameAt(performance.now()),
        sent: sent.map((m) => ({...m, frame: applied.get(m.id) ?? null, dropped: dropped.has(m.id)}))
    };
}

const hex = (bytes) => bytes.map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');

test('a minute of 8 taps a second with plays: every message on time, silence after the last phrase', async () => {
    const page = await openTab(rig.browser, rig.url, {...kDesign, deviceScaleFactor: 1});
    await page.waitForSelector('html[data-ready]', {timeout: 15000});
    await page.evaluate(() => window.onkaiPage.sound.start());
    await poll(() => page.evaluate(() => window.onkaiPage.sound.frameAt(0) !== null), 'the sound to be ready');
    await page.evaluate(recordSound);

    const centres = new Map(await page.$$eval('button[data-name]', (buttons) => buttons.map((b) => {
        const r = b.getBoundingClientRect();
        return [b.dataset.name, {x: r.left + r.width / 2, y: r.top + r.height / 2}];
    })));
    const press = (name) => page.mouse.click(centres.get(name).x, centres.get(name).y);
    const nextButton = grid(20260);
    const start = Date.now();
    let plays = 0;
    for (let i = 0; i * kTapEveryMs < kStormMs; ++i) {
        const wait = start + i * kTapEveryMs - Date.now();
        if (wait > 0)
            await new Promise((resolve) => setTimeout(resolve, wait));
        if (i % kPlayEvery === kPlayEvery / 2)
            await press(plays++ % 2 === 0 ? 'Command2' : 'Command3');
        else
            await press(`Command4(${nextButton()})`);
    }
    await press('Command1');
    const idleMs = await page.evaluate(whenIdle, kIdleWithinMs);
    await new Promise((resolve) => setTimeout(resolve, kQuietAfterMs + 500));
    const log = await page.evaluate(soundLog, idleMs);
    assert.deepEqual(page.failures, []);
    await page.close();

    const msOf = (frames) => (frames * 1000) / log.rate;
    assert.ok(log.sent.length > 500, `only ${log.sent.length} messages were sent`);
    // How late each sounds (or, if the worklet still holds it, is to sound)
    // after the moment the lesson sent it: a press's own messages are for at
    // once, a wait's end's for at most the page's look-ahead later.
    const late = log.sent.filter((m) => !m.dropped)
                     .map((m) => ({...m, lateMs: msOf((m.frame ?? m.atFrame ?? m.nowFrame) - m.nowFrame)}));
    const worst = late.reduce((a, b) => (b.lateMs > a.lateMs ? b : a));
    const tooLate = late.filter((m) => m.lateMs > kLateMs).length;
    assert.equal(
        tooLate, 0,
        `${tooLate} of ${late.length} messages sound more than ${kLateMs} ms late; the worst, ` +
            `${hex(worst.bytes)} sent ${(worst.sentMs / 1000).toFixed(1)} s in, by ` +
            `${(worst.lateMs / 1000).toFixed(2)} s`);
    assert.ok(idleMs !== null, `the lesson still waited ${kIdleWithinMs / 1000} s after the last press`);
    // Nothing waits in the worklet, and nothing sounded after the quiet.
    const held = log.sent.filter((m) => m.frame === null && !m.dropped);
    assert.deepEqual(held.map((m) => hex(m.bytes)), [], 'the worklet still holds messages after 初期画面');
    const lastFrame = Math.max(...log.sent.filter((m) => m.frame !== null).map((m) => m.frame));
    assert.ok(
        msOf(lastFrame - log.endFrame) <= kQuietAfterMs,
        `a message sounded ${msOf(lastFrame - log.endFrame).toFixed(0)} ms after the last phrase's end`);
    // In the synthesizer's order, every key's last message silences it.
    const last = new Map();
    for (const m of log.sent.filter((m) => m.frame !== null).sort((a, b) => a.frame - b.frame || a.id - b.id))
        if (m.bytes[0] === 0x90)
            last.set(m.bytes[1], m.bytes[2]);
    assert.deepEqual([...last].filter(([, velocity]) => velocity !== 0).map(([key]) => key), [], 'keys left ringing');
});

test('初期画面 with nothing waiting forgets the notes the sound still holds for later', async () => {
    const page = await openTab(rig.browser, rig.url, {...kDesign, deviceScaleFactor: 1});
    await page.waitForSelector('html[data-ready]', {timeout: 15000});
    await page.evaluate(() => window.onkaiPage.sound.start());
    await poll(() => page.evaluate(() => window.onkaiPage.sound.frameAt(0) !== null), 'the sound to be ready');
    // What a lesson that ran ahead of the clock left in the worklet: a note
    // for a second from now, its end after it, and one that has begun.
    const ids = await page.evaluate(() => {
        const {sound} = window.onkaiPage;
        const at = sound.context.currentTime;
        return {
            begun: sound.send([0x90, 64, 127]),
            beginsLater: sound.send([0x90, 62, 127], {at: at + 1}),
            endsLater: sound.send([0x90, 62, 0], {at: at + 1.2}),
            begunEnds: sound.send([0x90, 64, 0], {at: at + 1.1})
        };
    });
    await page.click('button[data-name="Command1"]');
    assert.equal(await page.evaluate(() => window.onkaiPage.lesson.depth()), 0);
    // Each message once it has sounded or was dropped: [name, 'sounded' or
    // 'dropped', its frame, the frame it was sent for].
    const fates = await poll(() => page.evaluate((wanted) => {
        const {sound} = window.onkaiPage;
        const byId = new Map(sound.timings().map((t) => [t.id, t]));
        const all = Object.entries(wanted).map(([name, id]) => [name, byId.get(id)]);
        if (!all.every(([, t]) => t.frame !== null || t.dropped))
            return null;
        return all.map(
            ([name, t]) =>
                [name, t.dropped ? 'dropped' : 'sounded', t.frame,
                 t.at === null ? null : Math.round(t.at * sound.context.sampleRate)]);
    }, ids), 'the held messages to sound or be dropped', 5000);
    assert.deepEqual(
        fates.map(([name, fate]) => [name, fate]),
        [['begun', 'sounded'], ['beginsLater', 'dropped'], ['endsLater', 'sounded'], ['begunEnds', 'sounded']]);
    // The note that had begun ends when it was to, not at the reset.
    const [, , frame, atFrame] = fates[3];
    assert.ok(frame >= atFrame, `the begun note ended at frame ${frame}, before its ${atFrame}`);
    assert.deepEqual(page.failures, []);
    await page.close();
});
