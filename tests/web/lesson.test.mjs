// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The page's lesson in Debian's Chromium: the shared lesson cases through the
// page's own WebAssembly, real presses (mouse, touch, keyboard) heard through
// the page's sound, the lists, and the phrase rendered offline.
//   tools/build-web.sh && node --test tests/web/

import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {cents, estimateF0, keyFrequency} from '../../tools/web/pitch.mjs';

import {checkCase, heldLengths, kRunCaseSource, lessonCases} from './cases.mjs';
import {floatsFromBase64, openRig, openTab, poll} from './rig.mjs';

const kDesign = {
    width: 1424,
    height: 921
};
const kRenderRate = 48000;  // the sound's offline renders'
const caseNamed = (name) => {
    const found = lessonCases.find((c) => c.name === name);
    assert.ok(found, `no lesson case "${name}"`);
    return found;
};

let rig;
before(async () => {
    rig = await openRig();
});
after(async () => {
    await rig?.close();
});

// The site's page with its lesson made and its sound started and ready.
async function openLessonPage({touch = false} = {}) {
    const page =
        await openTab(rig.browser, rig.url, {...kDesign, deviceScaleFactor: 1, hasTouch: touch, isMobile: touch});
    await page.waitForSelector('html[data-ready]', {timeout: 15000});
    await page.evaluate(() => window.onkaiPage.sound.start());
    return page;
}

// What the page's sound was sent, once every message has reached the
// synthesizer and the lesson waits for nothing: [{hex, frame, audible, rate}]:
// the context frame each sounded at, and that frame in what is heard (less
// the frames the audio thread skipped until then), for distances; the
// context's rate (the output's own).
async function heard(page, count) {
    return poll(
               () => page.evaluate(
                   (n) => {
                       const {sound, lesson} = window.onkaiPage;
                       const timings = sound.timings();
                       if (timings.length < n || lesson.depth() > 0 || timings.some((t) => t.frame === null))
                           return null;
                       return timings.map(
                           (t) =>
                               ({bytes: t.bytes, frame: t.frame, skipped: t.skipped, rate: sound.context.sampleRate}));
                   },
                   count),
               `${count} messages to reach the synthesizer`, 20000)
        .then((list) => list.map((t) => ({
                                     hex: t.bytes.map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' '),
                                     frame: t.frame,
                                     audible: t.frame - t.skipped,
                                     rate: t.rate
                                 })));
}

const clearHeard = (page) => page.evaluate(() => window.onkaiPage.sound.clearTimings());

// Staff pixels drawn on the canvas over the staff picture.
const staffInk = (page) => page.evaluate(() => {
    const c = window.onkaiPage.form.staff.canvas;
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 3; i < data.length; i += 4)
        n += data[i] > 0 ? 1 : 0;
    return n;
});

const gridState = (page, index) =>
    page.$eval(`button[data-name="Command4(${index})"]`, (e) => ({
                                                             name: e.getAttribute('aria-label'),
                                                             picture: e.picture?.url ?? '',
                                                         }));

// Defined in the page: runs a lesson case on the page's own WebAssembly with
// the case's own clock; `source` is cases.mjs's kRunCaseSource.
async function inPageCase(source, c) {
    const runCase = (0, eval)(source);
    const {loadCore} = await import('./core/lesson.js');
    const core = await loadCore();
    return runCase((view, sink) => new core.WebLesson(view, sink), c);
}

describe('the lesson cases through the page\'s WebAssembly', () => {
    test('every shared case gives the table\'s messages, pictures and slots', async () => {
        const page = await openTab(rig.browser, rig.url, kDesign);
        await page.waitForSelector('html[data-ready]', {timeout: 15000});
        const results = [];
        for (const c of lessonCases)
            results.push(await page.evaluate(inPageCase, kRunCaseSource, c));
        await page.close();
        assert.equal(results.length, lessonCases.length);
        lessonCases.forEach((c, i) => {
            try {
                checkCase(assert, results[i], c);
            } catch (error) {
                error.message = `${c.name}: ${error.message}`;
                throw error;
            }
        });
    });
});

// A press of the lesson case's action by the given input: a mouse click or
// a tap on the button, or its key (Space on the grid, reached by arrows from
// its neighbour; Ctrl+2, Ctrl+4 and Ctrl+R).
function buttonOf(action) {
    if ('click' in action)
        return `Command4(${action.click})`;
    if ('play' in action)
        return action.play === 10 ? 'Command2' : 'Command3';
    return 'reset' in action ? 'Command1' : 'Command5';
}
const kChords = {
    Command2: '2',
    Command3: '4',
    Command1: 'r'
};

async function prepareKey(page, action) {
    if (!('click' in action))
        return;
    // From the button to the left (or, in the first slot, below) by an arrow.
    const index = action.click;
    const [from, arrow] = index >= 6 ? [index - 6, 'ArrowRight'] : [index + 1, 'ArrowUp'];
    await page.focus(`button[data-name="Command4(${from})"]`);
    await page.keyboard.press(arrow);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.name), `Command4(${index})`);
}

async function press(page, action, input) {
    const name = buttonOf(action);
    const selector = `button[data-name="${name}"]`;
    if (input === 'keyboard') {
        if ('click' in action) {
            await page.keyboard.press('Space');
        } else {
            await page.keyboard.down('Control');
            await page.keyboard.press(kChords[name]);
            await page.keyboard.up('Control');
        }
        return;
    }
    const box = await page.$eval(selector, (e) => {
        const r = e.getBoundingClientRect();
        return {x: r.left + r.width / 2, y: r.top + r.height / 2};
    });
    if (input === 'touch')
        await page.touchscreen.tap(box.x, box.y);
    else
        await page.mouse.click(box.x, box.y);
}

// Presses a case's actions at their times (ms after the first).
async function playCase(page, c, input) {
    for (const index of c.before ?? []) {
        await page.click(`button[data-name="Command4(${index})"]`);
        await heard(page, 0);
    }
    await clearHeard(page);
    const start = Date.now();
    for (const action of c.actions) {
        if (input === 'keyboard')
            await prepareKey(page, action);
        const wait = start + action.at - Date.now();
        if (wait > 0)
            await new Promise((resolve) => setTimeout(resolve, wait));
        await press(page, action, input);
    }
}

// The frames' times in ms from the first message's.
const msFromFirst = (list) => list.map((m) => ((m.audible - list[0].audible) * 1000) / m.rate);

describe('presses on the page', () => {
    const cases = [
        {name: 'button 20 in an empty column', input: 'mouse'},
        {name: 'button 20 in an empty column', input: 'touch'},
        {name: 'button 83: slot 13, D4', input: 'keyboard'},
        {name: 'two bars with nothing chosen', input: 'mouse'},
        {name: 'two bars with nothing chosen', input: 'keyboard'},
        {name: 'a pick for slot 13 during bar 1 is heard at step 20', input: 'mouse'},
        {name: 'a reset loads every normal picture and sends nothing', input: 'keyboard'},
        {name: 'exit inside a pick nested in a phrase silences both notes', input: 'touch'},
    ];
    for (const {name, input} of cases) {
        test(`${name}, by ${input}`, async () => {
            const c = caseNamed(name);
            const page = await openLessonPage({touch: input === 'touch'});
            await page.evaluate(() => {
                const {sound} = window.onkaiPage;
                const silence = sound.silence.bind(sound);
                window.silenced = 0;
                sound.silence = () => {
                    ++window.silenced;
                    silence();
                };
            });
            await playCase(page, c, input);
            const messages = await heard(page, c.messages.length);
            assert.deepEqual(messages.map((m) => m.hex), c.messages);
            // Each message sounds within 2 ms of its time on the core's clock,
            // both counted from the first message (frames at the context's rate;
            // the synthesizer starts a message at its next 64-frame block).
            if (c.durations) {
                const nominal = (await page.evaluate(inPageCase, kRunCaseSource, c)).messages.map((m) => m.atMs);
                const times = msFromFirst(messages);
                times.forEach(
                    (ms, i) => assert.ok(
                        Math.abs(ms - (nominal[i] - nominal[0])) <= 2,
                        `message ${i} (${messages[i].hex}) at ${ms.toFixed(2)} ms, due at ${nominal[i] - nominal[0]}`));
            }
            for (const [slot, choice] of Object.entries(c.slots ?? {}))
                assert.equal((await page.evaluate(() => window.onkaiPage.lesson.slotChoices()))[Number(slot)], choice);
            if (c.actions.some((a) => 'exit' in a)) {
                const state = await page.evaluate(() => ({
                                                      silenced: window.silenced,
                                                      overlay: !document.getElementById('ended').hidden,
                                                      ended: window.onkaiPage.lesson.ended()
                                                  }));
                assert.deepEqual(state, {silenced: 1, overlay: true, ended: true});
            }
            if (c.view?.length > 0 && c.view.every((v) => /<-2/.test(v))) {
                // A reset: every button shows its normal picture and the staff is bare.
                await poll(
                    () => page.evaluate(
                        () => window.onkaiPage.form.gridButtons.every(
                            (b, i) => b.picture?.url?.endsWith(`runtime/${20 + (i % 6)}.jpg`) ?? false)),
                    'the normal pictures');
                assert.equal(await staffInk(page), 0);
            }
            assert.deepEqual(page.failures, []);
            await page.close();
        });
    }

    test('a pick shows the chosen picture and the desktop\'s name, sounds 100 ms and draws its note', async () => {
        const page = await openLessonPage();
        assert.equal(await staffInk(page), 0);
        assert.equal((await gridState(page, 20)).name, '4番目の音 ラ 未選択');
        await page.click('button[data-name="Command4(20)"]');
        const [on, off] = await heard(page, 2);
        assert.deepEqual([on.hex, off.hex], ['90 45 7F', '90 45 00']);
        const heldMs = ((off.audible - on.audible) * 1000) / on.rate;
        assert.ok(Math.abs(heldMs - 100) <= 2, `held ${heldMs} ms`);
        await poll(async () => (await gridState(page, 20)).picture.endsWith('runtime/32.jpg'), 'the chosen picture');
        assert.equal((await gridState(page, 20)).name, '4番目の音 ラ 選択中');
        assert.ok(await staffInk(page) > 100, 'no note drawn on the staff');
        await page.close();
    });
});

// The first pick of a page whose sound is not ready when the press comes:
// the worklet's code or the soundfont still on its way (held back here
// until well after the note's end is due), or the context's clock standing
// still after the press resumes it (as it does in a browser whose audio
// output is only starting), or standing still once the note has begun while
// the page's thread is busy past the note's end. Each page has a browser
// context of its own, so that no service worker answers for the network.
describe('the first pick of a fresh page', () => {
    const kHoldBackMs = 400;
    const cases = [
        {state: 'the worklet not yet loaded', holdBack: /\/audio\/libfluidsynth-[^/]*\.js$/},
        {state: 'the soundfont loading', holdBack: /\/onkai\.sf2$/},
        {state: 'the context suspended', suspend: true},
        {state: 'the clock standing still after the note-on and the page late for its end', stall: true},
    ];
    for (const {state, holdBack, suspend, stall} of cases) {
        test(`sounds 100 ms with ${state}`, async () => {
            const context = await rig.browser.createBrowserContext();
            try {
                const page = await context.newPage();
                await page.setViewport({...kDesign, deviceScaleFactor: 1});
                const errors = [];
                page.on('pageerror', (error) => errors.push(error.message));
                const held = [];
                await page.setRequestInterception(true);
                page.on('request', (request) => {
                    if (holdBack?.test(new URL(request.url()).pathname))
                        held.push(request);
                    else
                        request.continue();
                });
                await page.goto(rig.url);
                await page.waitForSelector('html[data-ready]', {timeout: 15000});
                if (suspend) {
                    // Suspended once ready; the press's resume is let through only
                    // after the note's end is due.
                    await page.evaluate(async () => {
                        const {sound} = window.onkaiPage;
                        sound.start();
                        await sound.ready;
                        const audio = sound.context;
                        await audio.suspend();
                        window.resumeAudio = audio.resume.bind(audio);
                        audio.resume = () => Promise.resolve();
                    });
                }
                if (stall)
                    await page.evaluate(() => window.onkaiPage.sound.start());
                const before = await page.evaluate(() => {
                    const {sound} = window.onkaiPage;
                    return {node: sound.node !== null, running: sound.context?.state === 'running'};
                });
                if (stall)
                    assert.ok(before.node && before.running, `the sound was not ready: ${JSON.stringify(before)}`);
                else
                    assert.ok(
                        suspend ? !before.running : !before.node, `the sound was ready: ${JSON.stringify(before)}`);
                await page.click('button[data-name="Command4(20)"]');
                if (stall) {
                    // Once the note-on has sounded, the clock stands still and the
                    // page's thread is busy until after the note's end is due; the
                    // lesson's late timer then sends the note-off, and the clock
                    // moves on.
                    const late = await page.evaluate(async () => {
                        const {sound} = window.onkaiPage;
                        while (sound.timings()[0]?.frame == null)
                            await new Promise((resolve) => setTimeout(resolve, 1));
                        const noteOnMs = sound.timings()[0].reportedMs;
                        await sound.context.suspend();
                        while (performance.now() < noteOnMs + 150)
                            ;
                        await new Promise((resolve) => setTimeout(resolve, 50));
                        const sentMs = sound.timings()[1]?.sentMs ?? null;
                        await sound.context.resume();
                        return sentMs === null ? null : sentMs - noteOnMs;
                    });
                    assert.ok(late > 100, `the note-off was sent ${late} ms after the note-on was heard of`);
                }
                await new Promise((resolve) => setTimeout(resolve, kHoldBackMs));
                for (const request of held)
                    request.continue();
                if (suspend)
                    await page.evaluate(() => window.resumeAudio());
                const [on, off] = await heard(page, 2);
                assert.deepEqual([on.hex, off.hex], ['90 45 7F', '90 45 00']);
                // Within one of the synthesizer's 64-frame blocks.
                const heldMs = ((off.audible - on.audible) * 1000) / on.rate;
                assert.ok(Math.abs(heldMs - 100) <= 1.4, `held ${heldMs} ms`);
                assert.deepEqual(errors, []);
            } finally {
                await context.close();
            }
        });
    }
});

// At rest the page's sound suspends its context, so that it costs the audio
// thread nothing; the next press resumes it and its pick still sounds in full
// and at once. Heard through a tap between the synthesizer and the output.
describe('after a rest', () => {
    const kRestMs = 3000;  // of the context suspended
    const kOnTimeMs = 50;  // the most from the press to the audio clock passing the note's start
    test('the context is suspended, and the next pick is a full 100 ms note heard at once', async () => {
        const page = await openLessonPage();
        await page.evaluate(async () => {
            const {sound} = window.onkaiPage;
            await sound.ready;
            const context = sound.context;
            const tapSource = `registerProcessor('tap', class extends AudioWorkletProcessor {
        process([input]) {
          if (input.length > 0) this.port.postMessage({ frame: currentFrame, samples: input[0].slice() });
          return true;
        }
      });`;
            await context.audioWorklet.addModule(URL.createObjectURL(new Blob([tapSource], {type: 'text/javascript'})));
            const tap = new AudioWorkletNode(context, 'tap', {numberOfInputs: 1, numberOfOutputs: 1});
            window.heardFrames = new Map();
            tap.port.onmessage = ({data}) => window.heardFrames.set(data.frame, data.samples);
            sound.node.connect(tap);
            tap.connect(context.destination);
            window.pressMs = [];
            document.addEventListener('pointerdown', () => window.pressMs.push(performance.now()), {capture: true});
        });
        // The same key before and after the rest: picks of two rows of one slot in turn.
        for (const index of [20, 21]) {
            await page.click(`button[data-name="Command4(${index})"]`);
            await heard(page, 2);
            await clearHeard(page);
        }
        await poll(
            () => page.evaluate(() => window.onkaiPage.sound.context.state === 'suspended'),
            'the sound to suspend its context at rest', 15000);
        await new Promise((resolve) => setTimeout(resolve, kRestMs));
        assert.equal(await page.evaluate(() => window.onkaiPage.sound.context.state), 'suspended');
        // Watches the audio clock from the press on.
        await page.evaluate(() => {
            window.clockPassed = null;
            const watch = () => {
                const {sound} = window.onkaiPage;
                const [on] = sound.timings();
                const rate = sound.context.sampleRate;
                if (on?.frame != null && sound.context.currentTime * rate >= on.frame)
                    window.clockPassed = performance.now();
                else
                    setTimeout(watch, 1);
            };
            watch();
        });
        await page.click('button[data-name="Command4(20)"]');
        const [on, off] = await heard(page, 2);
        assert.deepEqual([on.hex, off.hex], ['90 45 7F', '90 45 00']);
        const heldMs = ((off.audible - on.audible) * 1000) / on.rate;
        assert.ok(Math.abs(heldMs - 100) <= 1.4, `held ${heldMs} ms`);
        const result = await poll(() => page.evaluate((frames) => {
            const {sound} = window.onkaiPage;
            if (window.clockPassed === null || sound.context.currentTime * sound.context.sampleRate < frames.until)
                return null;
            const from = (start, n) => {
                const out = [];
                for (let f = start; f < start + n; f += 128)
                    out.push(...(window.heardFrames.get(f) ?? new Float32Array(128).fill(NaN)));
                return out;
            };
            return {waitMs: window.clockPassed - window.pressMs.at(-1), note: from(frames.on, frames.length)};
        }, {on: on.frame, until: on.frame + 0.2 * on.rate + 128, length: 0.2 * on.rate}), 'the note to be heard', 5000);
        assert.ok(result.waitMs <= kOnTimeMs, `the note began ${result.waitMs.toFixed(1)} ms after the press`);
        // Sounding from its frame on, through the 100 ms it is held: no 10 ms
        // stretch of it near silence.
        const note = Float32Array.from(result.note);
        const onset = note.findIndex((v) => Math.abs(v) > 1e-3);
        assert.ok(onset >= 0 && onset < 0.002 * on.rate, `the note began ${onset} frames after its frame`);
        const windowFrames = Math.round(0.01 * on.rate);
        for (let f = onset; f + windowFrames <= 0.1 * on.rate; f += windowFrames) {
            let top = 0;
            for (let i = f; i < f + windowFrames; ++i)
                top = Math.max(top, Math.abs(note[i]));
            assert.ok(top > 0.01, `near silence ${((f * 1000) / on.rate).toFixed(0)} ms into the note: ${top}`);
        }
        assert.deepEqual(page.failures, []);
        await page.close();
    });
});

describe('the lists', () => {
    const cases = [
        // list, item, presses, what sounds; and the picture a pick then shows.
        {list: 'InstrumentList', item: '箏', click: 20, messages: ['C0 6B', '90 45 7F', '90 45 00']},
        {
            list: 'ScaleList',
            item: '沖縄音階',
            click: 7,
            messages: ['90 49 7F', '90 49 00'],
            picture: 'runtime/ryukyu/31.jpg',
            name: '2番目の音 高いドのシャープ 選択中'
        },
        {
            list: 'ScaleList',
            item: '都節音階',
            click: 4,
            messages: ['90 3F 7F', '90 3F 00'],
            picture: 'runtime/miyakobushi/34.jpg'
        },
    ];
    for (const {list, item, click, messages, picture, name} of cases) {
        test(`${item} from ${list}, then Command4(${click})`, async () => {
            const page = await openLessonPage();
            await clearHeard(page);
            await page.select(`select[data-name="${list}"]`, item);
            await page.click(`button[data-name="Command4(${click})"]`);
            assert.deepEqual((await heard(page, messages.length)).map((m) => m.hex), messages);
            if (picture) {
                await poll(async () => (await gridState(page, click)).picture.endsWith(picture), picture);
                // Every other button of the grid shows this scale's pictures too.
                const folder = picture.slice(0, picture.lastIndexOf('/') + 1);
                assert.ok(await page.evaluate(
                    (f) => window.onkaiPage.form.gridButtons.every(
                        (b) => !b.picture?.url || b.picture.url.includes(f) || !b.picture.url.includes('runtime/')),
                    folder));
            }
            if (name)
                assert.equal((await gridState(page, click)).name, name);
            await page.close();
        });
    }

    test('はやい plays two bars with 300 ms quarters', async () => {
        const page = await openLessonPage();
        await page.select('select[data-name="TempoList"]', 'はやい');
        await clearHeard(page);
        await page.click('button[data-name="Command2"]');
        const messages = await heard(page, caseNamed('two bars with nothing chosen').messages.length);
        const times = msFromFirst(messages);
        const held = heldLengths(messages.map((m, i) => ({hex: m.hex, atMs: times[i]})));
        const expected = caseNamed('two bars with nothing chosen').durations.map((d) => (d * 300) / 400);
        held.forEach((ms, i) => assert.ok(Math.abs(ms - expected[i]) <= 2, `note ${i}: ${ms} ms, not ${expected[i]}`));
        await page.close();
    });
});

describe('the phrase rendered offline', () => {
    test('notes of a melody sound their keys at their times through the page\'s synthesizer', async () => {
        const page = await openLessonPage();
        // Slots 0, 1, 2 and 4: D5, C5, G4, E4 (with the printed A4 quarters).
        const picks = [0, 7, 15, 28];
        for (const index of picks)
            await page.click(`button[data-name="Command4(${index})"]`);
        await heard(page, 2 * picks.length);
        const events = await page.evaluate(() => window.onkaiPage.lesson.phraseEvents());
        // Each note: its key, its time and its length, from the lesson's events.
        const notes = [];
        events.forEach((e, i) => {
            if (e.bytes[0] !== 0x90 || e.bytes[2] === 0)
                return;
            const off = events.slice(i + 1).find((n) => n.bytes[1] === e.bytes[1] && n.bytes[2] === 0);
            notes.push({key: e.bytes[1], ms: e.ms, length: off.ms - e.ms, on: i, off: events.indexOf(off)});
        });
        assert.deepEqual(
            notes.map((n) => n.key).filter((k) => k !== 69 && k !== 60).slice(0, 4), [74, 72, 67, 64],
            'the picks are in the phrase');
        const render = (list) => page.evaluate(kRenderEvents, list).then(floatsFromBase64);
        const whole = await render(events);
        // Every note of the first bars at its key's pitch, and a few, each left
        // out of a render in turn, start at their times: the renders are the
        // same up to the frame where the note begins.
        for (const [i, note] of notes.slice(0, 8).entries()) {
            const start = Math.round(((note.ms + 0.3 * note.length) * kRenderRate) / 1000);
            const f0 = estimateF0(
                whole, kRenderRate, start, Math.round((0.5 * note.length * kRenderRate) / 1000), {minHz: 220});
            const off = cents(f0, keyFrequency(note.key));
            assert.ok(Math.abs(off) <= 12, `note ${i} (key ${note.key}) sounds ${off.toFixed(1)} cents off`);
        }
        for (const note of [notes[1], notes[2], notes[4]]) {
            const without = await render(events.filter((_, j) => j !== note.on && j !== note.off));
            let first = 0;
            while (first < whole.length && whole[first] === without[first])
                ++first;
            const onsetMs = (first * 1000) / kRenderRate;
            assert.ok(
                onsetMs >= note.ms - 0.05 && onsetMs <= note.ms + 1.4,
                `key ${note.key} due at ${note.ms} ms began at ${onsetMs.toFixed(2)} ms`);
        }
        await page.close();
    });
});

// Defined in the page: renders [{ms, bytes}] through the page's own sound
// and returns the channels' sum as base64.
async function kRenderEvents(events) {
    const {left, right} = await window.onkaiPage.sound.renderOffline(events, {tailMs: 500});
    const sum = new Float32Array(left.length);
    for (let i = 0; i < sum.length; ++i)
        sum[i] = left[i] + right[i];
    const bytes = new Uint8Array(sum.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
        text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text);
}
