// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The touch layout in Debian's Chromium with touch emulated: every target's
// box at the tablets' and touch laptops' sizes (measured by targets.mjs),
// taps that pick, play and undo, the switch and the choice it keeps, and a
// turn of the device in the middle of a phrase.
//   tools/build-web.sh && node --no-experimental-fetch --test tests/web/touch.test.mjs
// Screenshots go to build/test-logs/touch/.

import assert from 'node:assert/strict';
import {mkdirSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {openRig, openTab, poll, root} from './rig.mjs';
import {measureTargets} from './targets.mjs';

const shots = join(root, 'build', 'test-logs', 'touch');
const kSizes = [
    ['iPad portrait', 820, 1180],
    ['iPad landscape', 1180, 820],
    ['tablet landscape', 1024, 768],
    ['Chromebook', 1366, 657],
    ['touch laptop', 1280, 800],
];
// Every control the lesson has, besides the grid's 84, by its name.
const kNamed = [
    'Command1', 'Command2', 'Command3', 'Command5', 'UndoButton', 'LayoutSwitch', 'OpenButton', 'SaveButton',
    'ExportButton', 'PrintButton', 'AboutButton', 'ScaleList', 'InstrumentList', 'TempoList'
];

let rig;

before(async () => {
    mkdirSync(shots, {recursive: true});
    rig = await openRig();
});

after(async () => {
    await rig?.close();
});

// A tab at width x height; with `touch`, a finger is the only pointer.
async function openPage(width, height, {touch = true, ratio = 2} = {}) {
    const page = await openTab(
        rig.browser, rig.url, {width, height, deviceScaleFactor: ratio, hasTouch: touch, isMobile: touch});
    await page.waitForSelector('html[data-ready]', {timeout: 15000});
    return page;
}

// A fresh browser context: nothing kept from another test's choice.
async function openFresh(width, height, options) {
    const context = await rig.browser.createBrowserContext();
    const page = await context.newPage();
    page.failures = [];
    page.on('pageerror', (e) => page.failures.push(e.message));
    // A reload over the unsaved pick: leave it.
    page.on('dialog', (dialog) => dialog.accept());
    await page.setViewport({width, height, deviceScaleFactor: 2, hasTouch: true, isMobile: true, ...options});
    await page.goto(rig.url);
    await page.waitForSelector('html[data-ready]', {timeout: 15000});
    return {page, close: () => context.close()};
}

// Taps the middle of the control named `name` and waits for the click the
// tap makes (the page's own handler runs before this one's) and, with
// `settle`, for the lesson to wait for nothing (a pick sounds for a while
// before it is kept).
async function tap(page, name, settle = true) {
    const {x, y} = await page.$eval(`[data-name="${name}"]`, (e) => {
        const r = e.getBoundingClientRect();
        return {x: r.left + r.width / 2, y: r.top + r.height / 2};
    });
    await page.evaluate((n) => {
        window.tapped = new Promise(
            (resolve) => document.querySelector(`[data-name="${n}"]`).addEventListener('click', () => resolve(true), {
                once: true
            }));
    }, name);
    await page.touchscreen.tap(x, y);
    await poll(() => page.evaluate(() => Promise.race([window.tapped, false])), `a click on ${name}`);
    if (settle)
        await poll(() => page.evaluate(() => window.onkaiPage.lesson.depth() === 0), `${name}'s work to end`);
}

const choices = (page) => page.evaluate(() => window.onkaiPage.lesson.slotChoices());

describe('the touch layout\'s targets', () => {
    for (const [what, width, height] of kSizes) {
        test(`${what} ${width} x ${height}: every target a fingertip, apart, inside, text large`, async (t) => {
            const page = await openPage(width, height);
            assert.equal(
                await page.evaluate(() => window.onkaiPage.touch.active), true,
                'a coarse pointer did not get the touch layout');
            const m = await page.evaluate(measureTargets);
            const boxes = await page.evaluate(() => {
                const {form} = window.onkaiPage;
                const rect = (e) => e.getBoundingClientRect().toJSON();
                return {
                    staff: rect(form.picture1),
                    grid: form.gridButtons.map(rect),
                    canvas: [form.staff.canvas.width, form.staff.canvas.style.width]
                };
            });
            writeFileSync(join(shots, `touch-${width}x${height}.png`), await page.screenshot());
            assert.deepEqual(page.failures, []);
            await page.close();

            const byName = new Map(m.targets.map((target) => [target.name, target]));
            assert.equal(m.targets.filter((target) => target.name.startsWith('Command4(')).length, 84);
            for (const name of kNamed)
                assert.ok(byName.has(name), `${name} is not shown`);
            assert.deepEqual(m.small, [], 'targets under 44 x 44');
            assert.deepEqual(m.crowded, [], 'targets under 4 px apart');
            assert.deepEqual(m.outside, [], 'targets outside the viewport');
            assert.deepEqual(m.clipped, [], 'text clipped');
            assert.deepEqual(m.smallText, [], 'text under 16 px');
            assert.ok(m.scroll.width <= width && m.scroll.height <= height, `scrolls: ${JSON.stringify(m.scroll)}`);

            // The staff on top, the grid below it; upright, the staff spans
            // the width but for the margins.
            const gridTop = Math.min(...boxes.grid.map((b) => b.top));
            assert.ok(boxes.staff.bottom <= gridTop, 'the staff is not above the grid');
            if (height > width)
                assert.ok(boxes.staff.width >= width - 16, `the staff is ${boxes.staff.width} px wide`);
            // Drawn sharp at its size: a canvas of device pixels.
            assert.equal(boxes.canvas[0], Math.round(parseFloat(boxes.canvas[1]) * 2));

            const grid = m.targets.filter((target) => target.name.startsWith('Command4('));
            const size = (list) =>
                `${Math.min(...list.map((b) => b.width))}-${Math.max(...list.map((b) => b.width))} x ` +
                `${Math.min(...list.map((b) => b.height))}`;
            const others = m.targets.filter((target) => !target.name.startsWith('Command4('));
            t.diagnostic(
                `${width} x ${height}: grid ${size(grid)}; others at least ` +
                `${Math.min(...others.map((b) => b.width))} x ${Math.min(...others.map((b) => b.height))}; ` +
                `text at least ${m.minTextPx} px; ${m.targets.length} targets`);
        });
    }

    test('the same measure fails the designed form at 820 x 1180, which a mouse keeps', async () => {
        const page = await openPage(820, 1180, {touch: false});
        const state =
            await page.evaluate(() => ({
                                    touch: window.onkaiPage.touch.active,
                                    switchShown: Boolean(document.querySelector('[data-name="LayoutSwitch"]')),
                                    undoShown: Boolean(document.querySelector('[data-name="UndoButton"]')),
                                }));
        const m = await page.evaluate(measureTargets);
        await page.close();
        assert.deepEqual(state, {touch: false, switchShown: false, undoShown: false});
        assert.ok(m.small.some((b) => b.name === 'Command4(0)'), 'the designed grid is not found too small');
        assert.ok(m.crowded.length > 0, 'the designed grid\'s neighbours are not found touching');
        assert.ok(m.smallText.length > 0 && m.minTextPx < 16, `text at least ${m.minTextPx} px`);
    });

    test('a fixture\'s small, crowded, outlying and clipped boxes and small text are all found', async () => {
        const page = await openPage(400, 300, {touch: false});
        await page.evaluate(() => {
            document.body.innerHTML =
                '<div style="position:absolute;left:0;top:0;width:60px;height:20px;overflow:hidden">' +
                '<button style="position:absolute;left:0;top:0;width:40px;height:40px;font-size:20px">切</button></div>' +
                '<button style="position:absolute;left:100px;top:0;width:48px;height:48px;font-size:16px">A</button>' +
                '<button style="position:absolute;left:150px;top:0;width:48px;height:48px;font-size:12px">B</button>' +
                '<select style="position:absolute;left:390px;top:100px;width:48px;height:48px;font-size:16px">' +
                '<option>C</option></select>';
        });
        const m = await page.evaluate(measureTargets);
        await page.close();
        assert.deepEqual(m.small.map((b) => b.name), ['切']);
        assert.deepEqual(m.crowded.map((c) => [c.a, c.b, c.distance]), [['A', 'B', 2]]);
        assert.deepEqual(m.outside.map((b) => b.name), ['C']);
        assert.deepEqual(m.clipped.map((c) => c.text), ['切']);
        assert.deepEqual(m.smallText.map((s) => s.text), ['B']);
    });
});

describe('taps in the touch layout', () => {
    test('a tap picks, 初期画面 resets, and 元に戻す takes both back as Ctrl+Z does', async () => {
        const runs = [];
        for (const how of ['tap', 'Ctrl+Z']) {
            const page = await openPage(820, 1180);
            const undo = async () => {
                if (how === 'tap') {
                    await tap(page, 'UndoButton');
                } else {
                    await page.keyboard.down('Control');
                    await page.keyboard.press('z');
                    await page.keyboard.up('Control');
                }
            };
            const seen = [];
            const name = () => page.$eval('[data-name="Command4(20)"]', (e) => e.getAttribute('aria-label'));
            const before = await name();
            await tap(page, 'Command4(20)');
            seen.push(await choices(page));
            const picked = await name();
            if (how === 'tap')
                writeFileSync(join(shots, 'touch-820x1180-picked.png'), await page.screenshot());
            await tap(page, 'Command1');
            seen.push(await choices(page));
            await undo();
            seen.push(await choices(page));
            await undo();
            seen.push(await choices(page));
            assert.deepEqual(page.failures, []);
            await page.close();
            assert.notEqual(picked, before, 'the picked button\'s name says nothing of the pick');
            runs.push(seen);
        }
        const [tapped, keyed] = runs;
        const none = new Array(14).fill(0);
        assert.notDeepEqual(tapped[0], none, 'the tap picked nothing');
        assert.deepEqual(tapped.slice(1), [none, tapped[0], none]);
        assert.deepEqual(tapped, keyed);
    });

    test(
        'a tap on ４小節再生 plays the phrase, and a turn of the device loses neither it, the melody nor the focus',
        async () => {
            const page = await openPage(820, 1180);
            await tap(page, 'Command4(20)');
            const melody = await choices(page);
            const planOf = () => page.evaluate(() => {
                const {touch} = window.onkaiPage;
                const {clientWidth, clientHeight} = document.documentElement;
                const {bands} = touch.plan(clientWidth, clientHeight);
                return {bands, staff: touch.places.get('staff').width};
            });
            const upright = await planOf();
            await tap(page, 'Command3', false);
            const notesBefore = await poll(
                () => page.evaluate(() => {
                    const {lesson, sound} = window.onkaiPage;
                    const notes =
                        sound.timings().filter((m) => m.bytes[0] === 0x90 && m.bytes[2] > 0 && m.frame !== null);
                    return lesson.depth() > 0 && notes.length > 0 && notes.length;
                }),
                'the phrase to sound');
            await page.setViewport({width: 1180, height: 820, deviceScaleFactor: 2, hasTouch: true, isMobile: true});
            await poll(() => page.evaluate(() => window.onkaiPage.touch.size.width === 1180), 'the layout to turn');
            const turned = await page.evaluate(() => ({
                                                   focus: document.activeElement.dataset.name,
                                                   playing: window.onkaiPage.lesson.depth() > 0,
                                                   width: document.documentElement.clientWidth,
                                               }));
            assert.deepEqual(turned, {focus: 'Command3', playing: true, width: 1180});
            const lying = await planOf();
            assert.deepEqual([upright.bands, lying.bands], [2, 1]);
            const m = await page.evaluate(measureTargets);
            assert.deepEqual([m.small, m.crowded, m.outside, m.clipped], [[], [], [], []]);
            // The phrase plays on to its end after the turn.
            const notesAfter = await poll(
                () => page.evaluate(() => {
                    const {lesson, sound} = window.onkaiPage;
                    const notes =
                        sound.timings().filter((m) => m.bytes[0] === 0x90 && m.bytes[2] > 0 && m.frame !== null);
                    return lesson.depth() === 0 && notes.length;
                }),
                'the phrase to end', 20000);
            assert.ok(notesAfter > notesBefore, `${notesBefore} notes before the turn, ${notesAfter} at the end`);
            assert.deepEqual(await choices(page), melody);
            assert.equal(await page.evaluate(() => document.activeElement.dataset.name), 'Command3');
            assert.deepEqual(page.failures, []);
            await page.close();
        });

    test('the grid\'s arrows and names are the designed form\'s', async () => {
        const page = await openPage(1180, 820);
        await page.focus('[data-name="Command4(0)"]');
        const moves = [['ArrowDown', 'Command4(1)'], ['ArrowRight', 'Command4(7)'], ['ArrowUp', 'Command4(6)']];
        for (const [key, name] of moves) {
            await page.keyboard.press(key);
            assert.equal(await page.evaluate(() => document.activeElement.dataset.name), name, key);
        }
        const names =
            await page.evaluate(() => ({
                                    grid: window.onkaiPage.form.gridButtons[20].getAttribute('aria-label'),
                                        core: window.onkaiPage.form.gridButtonName(20, false, 0),
                                        undo: document.querySelector('[data-name="UndoButton"]').textContent,
                                        switch: document.querySelector('[data-name="LayoutSwitch"]').textContent,
                                }));
        await page.close();
        assert.equal(names.grid, names.core);
        assert.deepEqual([names.undo, names.switch], ['元に戻す', '元の画面']);
    });
});

describe('the switch', () => {
    test('goes to the designed form and back, keeping the melody, and the device keeps the choice', async () => {
        const {page, close} = await openFresh(820, 1180);
        const state = () => page.evaluate(() => ({
                                              touch: window.onkaiPage.touch.active, scale: window.onkaiPage.form.scale,
                                                  undo: Boolean(document.querySelector('[data-name="UndoButton"]')),
                                                  switch: Boolean(document.querySelector('[data-name="LayoutSwitch"]')),
                                          }));
        assert.deepEqual(await state(), { touch: true, scale: 1, undo: true, switch: true });
        await tap(page, 'Command4(20)');
        const melody = await choices(page);
        await tap(page, 'LayoutSwitch');
        // The designed form, fitted as it always is, with the switch to go back.
        const designed = await state();
        assert.deepEqual(
            designed, { touch: false, scale: Math.min(820 / 1424, 1180 / 921), undo: false, switch: true });
        assert.deepEqual(await choices(page), melody);
        writeFileSync(join(shots, 'designed-820x1180-touch.png'), await page.screenshot());
        await page.reload();
        await page.waitForSelector('html[data-ready]', {timeout: 15000});
        assert.deepEqual(await state(), designed, 'the designed form was not kept');
        await tap(page, 'LayoutSwitch');
        assert.equal((await state()).touch, true);
        await page.reload();
        await page.waitForSelector('html[data-ready]', {timeout: 15000});
        assert.equal((await state()).touch, true, 'the touch layout was not kept');
        assert.deepEqual(page.failures, []);
        await close();
    });

    test('pinch zoom is allowed and leaves either layout as it is', async () => {
        const cases = [['the touch layout', 1180, 820, true], ['the designed form', 1424, 921, false]];
        for (const [what, width, height, touch] of cases) {
            const page = await openPage(width, height, {touch, ratio: 1});
            const viewport = await page.$eval('meta[name="viewport"]', (e) => e.content);
            assert.doesNotMatch(viewport, /user-scalable\s*=\s*no|maximum-scale\s*=\s*1\b/);
            const shown = () =>
                page.evaluate(() => ({
                                  touch: window.onkaiPage.touch.active,
                                  scale: window.onkaiPage.form.scale,
                                  staff: window.onkaiPage.form.picture1.getBoundingClientRect().toJSON(),
                              }));
            const before = await shown();
            assert.equal(before.touch, touch, what);
            const session = await page.createCDPSession();
            // Headless Chromium zooms for a pinch of the default source, not
            // of a synthesized touch one.
            await session.send(
                'Input.synthesizePinchGesture',
                {x: width / 2, y: height / 2, scaleFactor: 2, gestureSourceType: 'default'});
            const zoom = await poll(
                () => page.evaluate(() => window.visualViewport.scale > 1.5 && window.visualViewport.scale),
                `${what} zoomed`);
            assert.ok(zoom > 1.5, `${what}: zoomed ${zoom}`);
            assert.deepEqual(await shown(), before, `${what} was laid out again for the zoom`);
            await page.close();
        }
    });
});
