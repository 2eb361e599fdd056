// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The site in each browser engine (tests/web/engines.mjs): Chromium, Firefox
// ESR and WebKitGTK, each a fresh browser, at a tablet's portrait and
// landscape viewports. In each it loads with no script error, the form is
// there, a click on a grid button picks it (the lesson's slots, the button's
// name and the staff's ink say so) and sounds (the synthesizer reports the
// pick's note-on and note-off at their frames, and a level tap on its output
// hears the note); a melody file of another scale, instrument and tempo
// sets the lists and the grid; and the page's own script errors are caught,
// so that "no script error" means something in every engine.
//   tools/build-web.sh && node --no-experimental-fetch --test tests/web/engines.test.mjs
// Screenshots go to $ONKAI_SHOTS (default build/test-logs/engines).

import assert from 'node:assert/strict';
import {mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {decodePng} from '../../tools/web/compare.mjs';

import {isDriverHang, kEngines, launchEngine, missingEngine, serveSite, waitInPage} from './engines.mjs';
import {root} from './rig.mjs';
import {measureTargets} from './targets.mjs';

const shots = process.env.ONKAI_SHOTS ?? join(root, 'build', 'test-logs', 'engines');
const kSizes = [{width: 820, height: 1180}, {width: 1180, height: 820}];
const kSoundMs = 20000;  // a fresh browser's audio output may take seconds to start
const kHeard = 0.01;     // the level tap's peak for a note to count as heard (-40 dBFS)
const kNoteOn = 0x90;
// Command4(20): the third row of the fourth column; in the default scale it
// sounds key 69.
const kFirstPick = {
    index: 20,
    key: 69
};
const kSecondPick = {
    index: 0
};

// The melody file of the README, byte for byte as the desktop writes it.
const readmeMelody = `${readFileSync(join(root, 'README.md'), 'utf8').match(/```json\n(\{"format".*\})\n```/)[1]}\n`;
const readmeSlots = JSON.parse(readmeMelody).slots;

let site;
before(async () => {
    mkdirSync(shots, {recursive: true});
    site = await serveSite({scopes: 64});  // every test of every engine opens pages of its own
});
after(async () => {
    await site?.close();
});

// ---- In the page (each self-contained: its source is what is sent) ----

// What of the form is shown: the grid's buttons inside the viewport, the
// lists, the staff's picture.
const formShown = () => {
    const {form} = window.onkaiPage;
    const inside = (e) => {
        const r = e.getBoundingClientRect();
        return r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth &&
            r.bottom <= innerHeight;
    };
    const staff = document.querySelector('.picturebox img');
    return {
        grid: form.gridButtons.filter(inside).length,
        lists: form.lists.filter(inside).length,
        staff: staff.complete && staff.naturalWidth > 0,
    };
};

// Taps the synthesizer's output with an analyser, once its node is there;
// window.onkaiTestLevel keeps the highest level heard since. False until then.
const tapLevel = () => {
    const {sound} = window.onkaiPage;
    if (!sound.node)
        return false;
    if (window.onkaiTestLevel !== undefined)
        return true;
    const analyser = sound.context.createAnalyser();
    analyser.fftSize = 2048;
    sound.node.connect(analyser);
    const buffer = new Float32Array(analyser.fftSize);
    window.onkaiTestLevel = 0;
    setInterval(() => {
        analyser.getFloatTimeDomainData(buffer);
        for (const v of buffer)
            window.onkaiTestLevel = Math.max(window.onkaiTestLevel, Math.abs(v));
    }, 10);
    return true;
};

// The lesson's slots, the grid button's state and name, the staff canvas's
// inked pixels, the sound's messages so far and its level, and whether the
// lesson has finished with the press.
const pickState = (index) => {
    const {form, lesson, sound} = window.onkaiPage;
    const canvas = form.staff.canvas;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let ink = 0;
    for (let i = 3; i < data.length; i += 4)
        ink += data[i] > 0 ? 1 : 0;
    const button = form.gridButtons[index];
    return {
        slots: lesson.slotChoices(),
        chosen: Boolean(button.chosen),
        name: button.getAttribute('aria-label'),
        ink,
        idle: lesson.depth() === 0,
        state: sound.context ? sound.context.state : null,
        rate: sound.context ? sound.context.sampleRate : null,
        level: window.onkaiTestLevel ?? 0,
        messages: sound.timings().map((t) => ({bytes: t.bytes, frame: t.frame, audible: t.frame - t.skipped})),
    };
};

// The centre of grid button `index`, in viewport pixels.
const buttonCentre = (index) => {
    const r = window.onkaiPage.form.gridButtons[index].getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
};

// Until the press on grid button `index` has been heard: its note-on and
// note-off are applied after the `before` messages, and the level tap has
// heard the note. Resolves with pickState's.
async function heardPick(page, index, before) {
    return waitInPage(page, `the pick of Command4(${index}) to sound`, (n, heard) => {
               const {lesson, sound} = window.onkaiPage;
               const sent = sound.timings().slice(n);
               const ons = sent.filter((t) => t.bytes[0] === 0x90 && t.bytes[2] > 0);
               const offs = sent.filter((t) => t.bytes[0] === 0x90 && t.bytes[2] === 0);
               const done = lesson.depth() === 0 && ons.length > 0 && offs.length > 0 &&
                   sent.every((t) => t.frame !== null) && (window.onkaiTestLevel ?? 0) >= heard;
               return done;
           }, [before, kHeard], kSoundMs).then(() => page.evaluate(pickState, index));
}

// Checks one pick: exactly one slot newly chosen, the button named chosen,
// the staff inked, and the note-on then note-off of `key` (when given)
// applied in that order.
function assertPicked(engine, was, now, before, key) {
    const changed = now.slots.map((v, i) => (v !== was.slots[i] ? i : -1)).filter((i) => i >= 0);
    assert.equal(changed.length, 1, `${engine}: one slot chosen, not ${JSON.stringify(now.slots)}`);
    assert.notEqual(now.slots[changed[0]], 0, `${engine}: the slot is chosen`);
    assert.equal(was.chosen, false);
    assert.equal(now.chosen, true, `${engine}: the button is chosen`);
    assert.ok(!now.name.endsWith('未選択') && was.name.endsWith('未選択'), `${engine}: named ${now.name}`);
    assert.ok(now.ink > was.ink + 100, `${engine}: the staff's ink went from ${was.ink} to ${now.ink} pixels`);
    assert.equal(now.state, 'running', `${engine}: the audio context is ${now.state}`);
    assert.ok(now.level >= kHeard, `${engine}: the note peaked at ${now.level}`);
    const sent = now.messages.slice(before);
    const on = sent.find((m) => m.bytes[0] === kNoteOn && m.bytes[2] > 0);
    const off = sent.find((m) => m.bytes[0] === kNoteOn && m.bytes[2] === 0 && m.bytes[1] === on.bytes[1]);
    if (key !== undefined)
        assert.equal(on.bytes[1], key, `${engine}: the pick sounds key ${on.bytes[1]}`);
    assert.ok(off && off.frame > on.frame, `${engine}: note-on at frame ${on.frame}, note-off at ${off?.frame}`);
    return ((off.audible - on.audible) * 1000) / now.rate;
}

// Drops a melody file made in the page (name, text) on the form.
const dropFile = (name, text) => {
    const data = new DataTransfer();
    data.items.add(new File([text], name, {type: ''}));
    const target = document.getElementById('form');
    target.dispatchEvent(new DragEvent('dragover', {dataTransfer: data, bubbles: true, cancelable: true}));
    return !target.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
};

// What the lists show, grid button 1's name, and the pictures of the chosen
// buttons once drawn.
const listsAndGrid = async () => {
    const {form} = window.onkaiPage;
    await Promise.all(form.gridButtons.map((b) => b.pending));
    return {
        title: document.title,
        lists: form.lists.map((list) => list.selectedOptions[0].textContent),
        name: document.querySelector('button[data-name="Command4(1)"]').getAttribute('aria-label'),
        pictures: form.gridButtons.filter((b) => b.chosen).map((b) => b.picture.url),
    };
};

for (const engine of kEngines) {
    describe(engine, {skip: missingEngine(engine)}, () => {
        let browser;
        before(async () => {
            const started = Date.now();
            browser = await launchEngine(engine);
            console.log(`# ${engine}: started in ${Date.now() - started} ms`);
        });
        after(async () => {
            await browser?.close();
        });

        // Runs `body` on a page of the site at `size`, a first visit under a
        // sub-path of its own, and closes the page however the body ends. A
        // browser that stops answering fails the step within its bound, and the
        // tests after it get a fresh one: a page stuck in a content process
        // shared by the origin's pages would stop them too.
        // The page's heartbeat tells which stopped: the page's thread (no timer
        // fires, no request goes out; Firefox did so for half a minute and more
        // when the sound read the context's output timestamp and latency for
        // every note) or only the driver.
        // Only a driver that stopped while its page still ran is given a second
        // try, once, on a fresh page of a fresh browser: what the page does is
        // not in question there. A page that stopped fails the test.
        async function withPage(t, size, body, {hash = '', retried = false} = {}) {
            site.failedRequests.length = 0;
            const url = site.freshUrl();
            const page = await browser.open(hash ? `${url}#${hash}` : url, size);
            try {
                await body(page);
            } catch (error) {
                if (isDriverHang(error)) {
                    const stopped = site.pageStopped(url);
                    t.diagnostic(`${engine}: ${
                        stopped ? 'the page stopped' : 'the driver stopped answering; the page still runs'}`);
                    await page.close().catch(() => {});
                    await browser.close();
                    browser = await launchEngine(engine);
                    if (!stopped && !retried) {
                        t.diagnostic(`${engine}: the step again, in a fresh browser`);
                        return withPage(t, size, body, {hash, retried: true});
                    }
                } else {
                    await page.close().catch(() => {});
                }
                throw error;
            }
            await page.close();
        }

        for (const size of kSizes) {
            test(
                `at ${size.width} x ${
                    size.height}: the site loads with no script error, and a click on a grid button picks and sounds it`,
                async (t) => {
                    await withPage(t, size, async (page) => {
                        await waitInPage(page, 'the form', () => document.documentElement.dataset.ready === 'true');
                        assert.deepEqual(
                            await page.evaluate(formShown), {grid: 84, lists: 3, staff: true}, `${engine}: the form`);
                        await waitInPage(page, 'the synthesizer\'s node', tapLevel, [], kSoundMs);

                        // A click at the button's centre, as a pointer would.
                        const first = await page.evaluate(pickState, kFirstPick.index);
                        const [x, y] = await page.evaluate(buttonCentre, kFirstPick.index);
                        await page.clickAt(x, y);
                        const picked = await heardPick(page, kFirstPick.index, first.messages.length);
                        const held = assertPicked(engine, first, picked, first.messages.length, kFirstPick.key);

                        // A click on the element, through the driver's own element click.
                        const second = await page.evaluate(pickState, kSecondPick.index);
                        await page.click(`button[data-name="Command4(${kSecondPick.index})"]`);
                        const again = await heardPick(page, kSecondPick.index, second.messages.length);
                        assertPicked(engine, second, again, second.messages.length);

                        const png = await page.screenshot();
                        writeFileSync(join(shots, `${engine}-${size.width}x${size.height}.png`), png);
                        const picture = decodePng(png);
                        assert.deepEqual(
                            [picture.width, picture.height], [size.width, size.height], `${engine}: the screenshot`);
                        assert.deepEqual(await page.errors(), [], `${engine}: script errors`);
                        assert.deepEqual(site.failedRequests, [], `${engine}: failed requests`);
                        t.diagnostic(
                            `${engine}: first pick held ${held.toFixed(1)} ms, peak level ${picked.level.toFixed(3)}`);
                    });
                });
        }

        // The touch layout, chosen on the device as its switch keeps it: every
        // target a finger's size and apart, no text too small, nothing outside
        // the viewport or clipped. (WebKitGTK reports no touch points, so the
        // choice is what brings it here, as the switch would on an iPad.)
        for (const size of kSizes) {
            test(
                `at ${size.width} x ${
                    size.height}: the touch layout's targets are a finger's size, apart, and all in view`,
                async (t) => {
                    await withPage(t, size, async (page) => {
                        await waitInPage(page, 'the form', () => document.documentElement.dataset.ready === 'true');
                        await page.evaluate(() => localStorage.setItem('onkai-layout', 'touch'));
                    });
                    await withPage(t, size, async (page) => {
                        await waitInPage(
                            page, 'the touch layout',
                            () => document.documentElement.dataset.ready === 'true' && window.onkaiPage.touch.active);
                        const m = await page.evaluate(measureTargets);
                        const grid = m.targets.filter((target) => target.name.startsWith('Command4('));
                        const others = m.targets.filter((target) => !target.name.startsWith('Command4('));
                        const widths = grid.map((target) => target.width);
                        t.diagnostic(
                            `${engine} ${size.width}x${size.height}: ${m.targets.length} targets; grid ` +
                            `${Math.min(...widths).toFixed(0)}-${Math.max(...widths).toFixed(0)} x ` +
                            `${Math.min(...grid.map((g) => g.height)).toFixed(0)}; others at least ` +
                            `${Math.min(...others.map((o) => o.width)).toFixed(0)} x ${
                                Math.min(...others.map((o) => o.height)).toFixed(0)}; ` +
                            `text at least ${m.minTextPx} px`);
                        writeFileSync(
                            join(shots, `${engine}-touch-${size.width}x${size.height}.png`), await page.screenshot());
                        assert.equal(grid.length, 84, `${engine}: the grid's buttons`);
                        assert.deepEqual(
                            {
                                small: m.small,
                                crowded: m.crowded,
                                outside: m.outside,
                                clipped: m.clipped,
                                smallText: m.smallText
                            },
                            {small: [], crowded: [], outside: [], clipped: [], smallText: []},
                            `${engine}: the targets`);
                        assert.ok(
                            m.scroll.width <= m.viewport.width && m.scroll.height <= m.viewport.height,
                            `${engine}: scrolls: ${JSON.stringify(m.scroll)} in ${JSON.stringify(m.viewport)}`);
                        assert.deepEqual(await page.errors(), [], `${engine}: script errors`);
                        await page.evaluate(() => localStorage.removeItem('onkai-layout'));
                    });
                });
        }

        // A melody's link (共有's, the desktop's --link): opened in a fresh
        // page it shows that melody, its lists set and the address bar cleared;
        // a spoiled one says why and changes nothing.
        test('a link opens its melody in a fresh page; a spoiled one is refused with a message', async (t) => {
            const melody = {
                slots: [6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 6],
                scale: 'ryukyu',
                instrument: 'koto',
                quarterMs: 350
            };
            const text = `${JSON.stringify({
                format: 'onkai-melody',
                version: 1,
                slots: melody.slots,
                scale: melody.scale,
                instrument: melody.instrument,
                quarter_ms: melody.quarterMs
            })}\n`;
            let fragment;
            await withPage(t, kSizes[1], async (page) => {
                await waitInPage(page, 'the form', () => document.documentElement.dataset.ready === 'true');
                fragment = await page.evaluate((file) => {
                    const {lesson} = window.onkaiPage;
                    return lesson.openMelody(file) === '' ? lesson.linkFragment() : null;
                }, text);
            });
            assert.match(fragment ?? '', /^A[A-Za-z0-9_-]{12}$/, `${engine}: the fragment`);
            const shown = () => {
                const {lesson, form} = window.onkaiPage;
                return {
                    slots: lesson.slotChoices(),
                    lists: form.lists.map((list) => list.selectedOptions[0].textContent),
                    hash: window.location.hash,
                    box: document.querySelector('dialog[open]')?.textContent ?? null
                };
            };
            await withPage(t, kSizes[1], async (page) => {
                await waitInPage(
                    page, 'the link\'s melody',
                    () => document.documentElement.dataset.ready === 'true' &&
                        window.onkaiPage.lesson.slotChoices().some((choice) => choice !== 0));
                assert.deepEqual(
                    await page.evaluate(shown),
                    {slots: melody.slots, lists: ['沖縄音階', '箏', '350ミリ秒'], hash: '', box: null},
                    `${engine}: the link's melody`);
            }, {hash: fragment});
            const spoiled = fragment.slice(0, 6) + (fragment[6] === 'A' ? 'B' : 'A') + fragment.slice(7);
            await withPage(t, kSizes[1], async (page) => {
                await waitInPage(
                    page, 'the message',
                    () => document.documentElement.dataset.ready === 'true' &&
                        document.querySelector('dialog[open]') !== null);
                const after = await page.evaluate(shown);
                assert.ok(after.box.includes('リンクの旋律を開けませんでした。'), `${engine}: ${after.box}`);
                assert.deepEqual(
                    [after.slots, after.lists, after.hash], [Array(14).fill(0), ['民謡音階', 'ピアノ', 'ふつう'], ''],
                    `${engine}: a spoiled link`);
                assert.deepEqual(await page.errors(), [], `${engine}: script errors`);
            }, {hash: spoiled});
        });

        test('a script error, a rejection no one handles and console.error are reported', async (t) => {
            await withPage(t, kSizes[1], async (page) => {
                await waitInPage(page, 'the form', () => document.documentElement.dataset.ready === 'true');
                // From a script of the page's own, as the site's are (what a driver
                // runs itself is reported apart, or with its message hidden).
                await page.evaluate(() => {
                    const script = document.createElement('script');
                    script.textContent = `
            setTimeout(() => { throw new Error('thrown in a timer'); });
            Promise.reject(new Error('rejected unhandled'));
            console.error('logged as an error');`;
                    document.head.append(script);
                });
                // The page's own collector sees them all (in WebKit it is all there is).
                const errors = await waitInPage(
                                   page, 'the errors',
                                   () => window.onkaiTestErrors.length >= 3 && window.onkaiTestErrors, [], 5000)
                                   .catch(() => page.evaluate(() => window.onkaiTestErrors));
                for (const text of ['thrown in a timer', 'rejected unhandled', 'logged as an error'])
                    assert.ok(errors.some((e) => e.includes(text)), `${engine}: ${text} in ${JSON.stringify(errors)}`);
            });
        });

        test(
            'a melody file of another scale, instrument and tempo sets the lists and the grid; a list changed later keeps the others',
            async (t) => {
                await withPage(t, kSizes[0], async (page) => {
                    await waitInPage(page, 'the form', () => document.documentElement.dataset.ready === 'true');
                    // Each file, what the lists then show, the name of grid button 1 and
                    // the picture folder of its scale; the last one the README's, all
                    // defaults, after two that are not.
                    const files = [
                        {
                            name: '沖縄.onkai',
                            scale: 'ryukyu',
                            instrument: 'koto',
                            quarterMs: 300,
                            lists: ['沖縄音階', '箏', 'はやい'],
                            button: '1番目の音 高いドのシャープ 未選択',
                            folder: 'runtime/ryukyu/'
                        },
                        {
                            name: '都節.onkai',
                            scale: 'miyakobushi',
                            instrument: 'shakuhachi',
                            quarterMs: 351,
                            lists: ['都節音階', '尺八', '351ミリ秒'],
                            folder: 'runtime/miyakobushi/'
                        },
                        {
                            name: '民謡.onkai',
                            scale: 'minyo',
                            instrument: 'piano',
                            quarterMs: 400,
                            lists: ['民謡音階', 'ピアノ', 'ふつう'],
                            button: '1番目の音 高いド 未選択',
                            folder: 'runtime/3'
                        },
                    ];
                    const chosen = readmeSlots.filter((s) => s !== 0).length;
                    const textOf = (file) => readmeMelody.replace('"minyo"', `"${file.scale}"`)
                                                 .replace('"piano"', `"${file.instrument}"`)
                                                 .replace('400', String(file.quarterMs));
                    for (const file of files) {
                        assert.equal(
                            await page.evaluate(dropFile, file.name, textOf(file)), true,
                            `${engine}: the page takes the drop`);
                        await waitInPage(page, file.name, (name) => document.title.startsWith(name), [file.name]);
                        const shown = await page.evaluate(listsAndGrid);
                        assert.deepEqual(shown.lists, file.lists, `${engine}: ${file.name}`);
                        if (file.button)
                            assert.equal(shown.name, file.button, `${engine}: ${file.name}`);
                        assert.equal(shown.pictures.length, chosen, `${engine}: ${file.name}`);
                        assert.ok(
                            shown.pictures.every((url) => url.includes(file.folder)),
                            `${engine}: ${file.name}: ${shown.pictures}`);
                    }

                    // One list changed keeps the file's others.
                    await page.evaluate(dropFile, files[1].name, textOf(files[1]));
                    await waitInPage(
                        page, 'the second file again',
                        () => window.onkaiPage.form.lists[0].selectedOptions[0].textContent === '都節音階');
                    const options = await page.evaluate(() => {
                        const list = document.querySelector('select[data-name="InstrumentList"]');
                        list.value = '三味線';
                        list.dispatchEvent(new Event('input', {bubbles: true}));
                        list.dispatchEvent(new Event('change', {bubbles: true}));
                        return window.onkaiPage.lesson.options();
                    });
                    assert.deepEqual(
                        options, {scale: 1, instrument: 2, quarterMs: 351}, `${engine}: after the instrument list`);
                    assert.deepEqual(await page.errors(), [], `${engine}: script errors`);
                });
            });
    });
}
