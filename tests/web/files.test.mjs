// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The melody file's work on the page (web/page/files.js) in Debian's
// Chromium: opening through the file chooser and by a drop, refusals,
// saving, the MIDI, WAV and PNG exports against the desktop's own, the
// printed lesson page as a PDF, the about box, and who made the melody (名前:
// the entry the browser keeps, the names a file carries and is saved under).
//   cmake --preset ci && cmake --build --preset ci   (the desktop, for its exports)
//   tools/build-web.sh && node --test tests/web/files.test.mjs
// Pictures go to $ONKAI_SHOTS (default /tmp/onkai-files-shots).

import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {get} from 'node:http';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {comparePixels, decodePng} from '../../tools/web/compare.mjs';
import {startServer} from '../../tools/web/serve.mjs';

import {launchBrowser, privateEnv} from './rig.mjs';

const root = fileURLToPath(new URL('../..', import.meta.url));
const site = join(root, 'build', 'web');
const desktop = join(root, 'build', 'ci', 'bin', 'onkai');
const shots = process.env.ONKAI_SHOTS ?? '/tmp/onkai-files-shots';
const kPrefix = '/school/onkai/';
const kDesign = {
    width: 1424,
    height: 921
};
const kWriteWait = 15000;  // ms a download or a box is waited for

// The melody file of the README, byte for byte as the desktop writes it.
const readmeMelody = `${readFileSync(join(root, 'README.md'), 'utf8').match(/```json\n(\{"format".*\})\n```/)[1]}\n`;
const readmeSlots = JSON.parse(readmeMelody).slots;

let server;
let address;
let browser;
let work;              // this run's files
let downloads;         // where the browser puts its downloads
const reference = {};  // the desktop's exports of the README melody

before(async () => {
    assert.ok(existsSync(join(site, 'index.html')), 'build the site first: tools/build-web.sh');
    mkdirSync(shots, {recursive: true});
    work = mkdtempSync(join(tmpdir(), 'onkai-files-'));
    downloads = join(work, 'downloads');
    mkdirSync(downloads);
    // Named as the page's melody is below, which names the MIDI file's track.
    writeFileSync(join(work, '曲.onkai'), readmeMelody);
    if (existsSync(desktop)) {
        for (const suffix of ['mid', 'png', 'pdf']) {
            const out = join(work, `desktop.${suffix}`);
            execFileSync(
                desktop, ['--export', out, join(work, '曲.onkai')],
                {env: privateEnv({QT_QPA_PLATFORM: 'offscreen'}), stdio: 'ignore'});
            reference[suffix] = readFileSync(out);
        }
    }
    ({server, address} = await startServer({port: 0, dir: site, prefix: kPrefix}));
    browser = await launchBrowser();
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
});

after(async () => {
    await browser?.close();
    server?.close();
    if (work)
        rmSync(work, {recursive: true, force: true});
});

const needsDesktop = existsSync(desktop) ? false : `build the desktop first (${desktop})`;
// Every test here runs the core's lesson in the page.
const needsCore = existsSync(join(site, 'core', 'onkai-core.wasm')) ?
    false :
    'the site has no core (build/web/core/onkai-core.*): build the wasm into the site first';

// A page of the site, its lesson, sound and file buttons connected as the
// page connects them.
async function openPage({width = kDesign.width, height = kDesign.height} = {}) {
    const page = await browser.newPage();
    page.failures = [];
    page.on('pageerror', (e) => page.failures.push(e.message));
    await page.setViewport({width, height, deviceScaleFactor: 1});
    await page.goto(`${address}${kPrefix}`);
    await page.waitForSelector('html[data-ready]', {timeout: kWriteWait});
    await page.evaluate(() => {
        window.testLesson = window.onkaiPage.lesson;
        window.testFiles = window.onkaiPage.files;
    });
    return page;
}

const slots = (page) => page.evaluate(() => window.testLesson.slotChoices());
// The boxes' heading: the program's Japanese name, as its window's title.
const layoutTitle = '日本の音楽\u3000by Veltan';

// The file `name` once the browser has finished writing it.
async function downloaded(name) {
    const path = join(downloads, name);
    const deadline = Date.now() + kWriteWait;
    let size = -1;
    while (Date.now() < deadline) {
        const partial = readdirSync(downloads).some((f) => f.endsWith('.crdownload'));
        if (existsSync(path) && !partial) {
            const now = statSync(path).size;
            if (now === size && now > 0) {
                const bytes = readFileSync(path);
                rmSync(path);
                return bytes;
            }
            size = now;
        }
        await new Promise((resolve) => setTimeout(resolve, 100));
    }
    throw new Error(`no download ${name} in ${readdirSync(downloads).join(', ') || 'an empty folder'}`);
}

// The open box's heading and paragraphs, waiting for it.
async function boxText(page) {
    await page.waitForSelector('dialog.onkaibox[open]', {timeout: kWriteWait});
    return page.$eval('dialog.onkaibox[open]', (box) => [...box.querySelectorAll('h2, p')].map((e) => e.textContent));
}

// Once the box is closed and gone: a box closes (and is no longer shown)
// before the page hears of it, and until then the page takes no new action.
const boxGone = (page) => page.waitForFunction(() => !document.querySelector('dialog.onkaibox'), {timeout: kWriteWait});

async function pressBoxButton(page, caption) {
    const buttons = await page.$$('dialog.onkaibox[open] button');
    for (const button of buttons) {
        if ((await button.evaluate((b) => b.textContent)) === caption)
            return button.click();
    }
    throw new Error(`no button ${caption}`);
}

// Opens `path` through the chooser, by 開く or by Ctrl+O.
async function openThroughChooser(page, path, {byKey = false} = {}) {
    const press = async () => {
        if (!byKey)
            return page.click('button[data-name="OpenButton"]');
        await page.keyboard.down('Control');
        await page.keyboard.press('o');
        return page.keyboard.up('Control');
    };
    const [chooser] = await Promise.all([page.waitForFileChooser({timeout: kWriteWait}), press()]);
    await chooser.accept([path]);
}

// Drops a file made in the page (name, text) on the form; returns whether
// the page took the drop (cancelled the browser's own handling).
function dropFile(page, name, text) {
    return page.evaluate((n, t) => {
        const data = new DataTransfer();
        data.items.add(new File([t], n, {type: ''}));
        const target = document.getElementById('form');
        const over = new DragEvent('dragover', {dataTransfer: data, bubbles: true, cancelable: true});
        const overTaken = !target.dispatchEvent(over);
        const drop = new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true});
        return overTaken && !target.dispatchEvent(drop);
    }, name, text);
}

async function until(page, check, what) {
    const deadline = Date.now() + kWriteWait;
    while (Date.now() < deadline) {
        if (await check())
            return;
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error(`timed out waiting for ${what}`);
}

// The README's melody written another way: keys in another order, spaced
// out, an unknown key. Opened and saved it must come out as the desktop writes it.
const reformatted = JSON.stringify(
    {
        quarter_ms: 400,
        instrument: 'piano',
        note: 'for the lesson',
        scale: 'minyo',
        slots: readmeSlots,
        version: 1,
        format: 'onkai-melody',
    },
    null, 4);

describe('opening and saving', () => {
    test(
        'the file buttons carry the desktop\'s names and tips, the export tip naming what the page writes',
        {skip: needsCore}, async () => {
            const page = await openPage();
            const buttons =
                await page.evaluate(() => ['OpenButton', 'SaveButton', 'ExportButton', 'PrintButton'].map((name) => {
                    const button = document.querySelector(`button[data-name="${name}"]`);
                    return [name, button?.textContent, button?.title];
                }));
            assert.deepEqual(buttons, [
                ['OpenButton', '開く', '旋律のファイルを開く (Ctrl+O)'],
                ['SaveButton', '保存', '旋律をファイルに保存する (Ctrl+S、別名で保存は Ctrl+Shift+S)'],
                ['ExportButton', '書き出し', 'MIDI、WAV、PNG、PDF に書き出す (Ctrl+E)'],
                ['PrintButton', '印刷', '楽譜を印刷する (Ctrl+P)'],
            ]);
            await page.close();
        });
    test('opened through the chooser, saved under its name with the desktop\'s bytes', {skip: needsCore}, async () => {
        const page = await openPage();
        await page.keyboard.down('Control');
        await page.keyboard.press('s');
        await page.keyboard.up('Control');
        const unnamed = JSON.parse((await downloaded('旋律.onkai')).toString('utf8'));
        assert.equal(unnamed.format, 'onkai-melody');
        assert.deepEqual(unnamed.slots, new Array(14).fill(0));

        // A dismissed chooser leaves 開く working.
        const [dismissed] = await Promise.all([
            page.waitForFileChooser({timeout: kWriteWait}),
            page.click('button[data-name="OpenButton"]'),
        ]);
        await dismissed.cancel();
        const file = join(work, '練習.onkai');
        writeFileSync(file, reformatted);
        await openThroughChooser(page, file);
        await until(page, async () => (await slots(page)).join() === readmeSlots.join(), 'the melody');
        assert.ok(await page.evaluate(() => window.onkaiPage.form.staff.calls.length > 0), 'the staff is drawn');

        await page.click('button[data-name="SaveButton"]');
        assert.equal((await downloaded('練習.onkai')).toString('utf8'), readmeMelody);
        assert.deepEqual(page.failures, []);
        await page.close();
    });

    test('Ctrl+Shift+S saves under the name given', {skip: needsCore}, async () => {
        const page = await openPage();
        await dropFile(page, 'a.onkai', readmeMelody);
        await until(page, async () => (await slots(page)).join() === readmeSlots.join(), 'the melody');
        await page.keyboard.down('Control');
        await page.keyboard.down('Shift');
        await page.keyboard.press('KeyS');
        await page.keyboard.up('Shift');
        await page.keyboard.up('Control');
        await page.waitForSelector('dialog.onkaibox[open] input', {timeout: kWriteWait});
        assert.equal(await page.$eval('dialog.onkaibox[open] input', (i) => i.value), 'a.onkai');
        await page.$eval('dialog.onkaibox[open] input', (i) => {
            i.value = '';
        });
        await page.type('dialog.onkaibox[open] input', '二回目');
        await page.keyboard.press('Enter');
        assert.equal((await downloaded('二回目.onkai')).toString('utf8'), readmeMelody);
        await page.close();
    });

    test('a dropped file opens, and the drop is the page\'s', {skip: needsCore}, async () => {
        const page = await openPage();
        assert.equal(await dropFile(page, '落とした.onkai', reformatted), true);
        await until(page, async () => (await slots(page)).join() === readmeSlots.join(), 'the melody');
        assert.equal(await page.evaluate(() => location.pathname), kPrefix);
        await page.click('button[data-name="SaveButton"]');
        assert.equal((await downloaded('落とした.onkai')).toString('utf8'), readmeMelody);
        await page.close();
    });

    test(
        'an opened file sets the lists and the grid to its scale, instrument and tempo; a list changed later keeps the others',
        {skip: needsCore}, async () => {
            const page = await openPage();
            const shown = () => page.evaluate(
                () => ({
                    lists: window.onkaiPage.form.lists.map((list) => list.selectedOptions[0].textContent),
                    name: document.querySelector('button[data-name="Command4(1)"]').getAttribute('aria-label'),
                }));
            // Each file, how it is opened, what the lists then show, the name
            // of grid button 1 and the picture folder of its scale; the last
            // one is the README's, all defaults, after two that are not. A
            // tempo that is no preset is shown as the desktop's list shows it.
            const files = [
                {
                    name: '沖縄.onkai',
                    scale: 'ryukyu',
                    instrument: 'koto',
                    quarterMs: 300,
                    by: 'drop',
                    lists: ['沖縄音階', '箏', 'はやい'],
                    button: '1番目の音 高いドのシャープ 未選択',
                    folder: 'runtime/ryukyu/'
                },
                {
                    name: '都節.onkai',
                    scale: 'miyakobushi',
                    instrument: 'shakuhachi',
                    quarterMs: 351,
                    by: 'chooser',
                    lists: ['都節音階', '尺八', '351ミリ秒'],
                    folder: 'runtime/miyakobushi/'
                },
                {
                    name: '民謡.onkai',
                    scale: 'minyo',
                    instrument: 'piano',
                    quarterMs: 400,
                    by: 'chooser',
                    lists: ['民謡音階', 'ピアノ', 'ふつう'],
                    button: '1番目の音 高いド 未選択',
                    folder: 'runtime/3'
                },
            ];
            for (const file of files) {
                const text = readmeMelody.replace('"minyo"', `"${file.scale}"`)
                                 .replace('"piano"', `"${file.instrument}"`)
                                 .replace('400', String(file.quarterMs));
                if (file.by === 'drop') {
                    await dropFile(page, file.name, text);
                } else {
                    writeFileSync(join(work, file.name), text);
                    await openThroughChooser(page, join(work, file.name));
                }
                await until(page, async () => (await page.title()).startsWith(file.name), file.name);
                const now = await shown();
                assert.deepEqual(now.lists, file.lists, file.name);
                if (file.button)
                    assert.equal(now.name, file.button, file.name);
                // Every lit button shows its chosen picture of the file's scale.
                await page.evaluate(() => Promise.all(window.onkaiPage.form.gridButtons.map((b) => b.pending)));
                const pictures = await page.evaluate(
                    () => window.onkaiPage.form.gridButtons.filter((b) => b.chosen).map((b) => b.picture.url));
                assert.equal(pictures.length, readmeSlots.filter((s) => s !== 0).length, file.name);
                assert.ok(pictures.every((url) => url.includes(file.folder)), `${file.name}: ${pictures}`);
            }

            // A change of one list keeps the others at the file's: the instrument
            // changed, the file's scale and tempo are saved with it.
            await dropFile(page, '都節.onkai', readFileSync(join(work, '都節.onkai'), 'utf8'));
            await until(page, async () => (await shown()).lists[0] === '都節音階', 'the file again');
            await page.select('select[data-name="InstrumentList"]', '三味線');
            assert.deepEqual(
                await page.evaluate(() => window.onkaiPage.lesson.options()),
                {scale: 1, instrument: 2, quarterMs: 351});
            await page.click('button[data-name="SaveButton"]');
            const saved = JSON.parse((await downloaded('都節.onkai')).toString('utf8'));
            assert.deepEqual([saved.scale, saved.instrument, saved.quarter_ms], ['miyakobushi', 'shamisen', 351]);
            // And a preset chosen over the file's own tempo.
            await page.select('select[data-name="TempoList"]', 'ゆっくり');
            assert.deepEqual(
                await page.evaluate(() => window.onkaiPage.lesson.options()),
                {scale: 1, instrument: 2, quarterMs: 600});
            assert.deepEqual(page.failures, []);
            await page.close();
        });

    const refusals = [
        {name: 'larger than 64 KiB', text: `${' '.repeat(64 * 1024)}${readmeMelody}`, reason: /64 KiB/},
        {
            name: 'of a newer version',
            text: readmeMelody.replace('"version": 1', '"version": 3'),
            reason: /新しい版/
        },
        {name: 'not JSON', text: 'slots: 1 2 3', reason: /JSON/},
        {name: 'with 13 slots', text: readmeMelody.replace('[1, ', '['), reason: /14/},
    ];
    test('a refused file leaves the melody and says why', {skip: needsCore}, async () => {
        const page = await openPage();
        await dropFile(page, 'a.onkai', readmeMelody);
        await until(page, async () => (await slots(page)).join() === readmeSlots.join(), 'the melody');
        // Which sizes of file the page reads whole.
        await page.evaluate(() => {
            window.readSizes = [];
            for (const method of ['text', 'arrayBuffer', 'stream']) {
                const read = Blob.prototype[method];
                Blob.prototype[method] = function(...args) {
                    window.readSizes.push(this.size);
                    return read.apply(this, args);
                };
            }
        });
        for (const {name, text, reason} of refusals) {
            const file = join(work, `${name}.onkai`);
            writeFileSync(file, text);
            await openThroughChooser(page, file, {byKey: true});
            const shown = await boxText(page);
            if (name === 'of a newer version')
                writeFileSync(join(shots, 'refused.png'), await page.screenshot());
            assert.equal(shown[1], `「${name}.onkai」を開けませんでした。`, name);
            assert.match(shown[2], reason, name);
            await pressBoxButton(page, 'OK');
            await boxGone(page);
            assert.deepEqual(await slots(page), readmeSlots, name);
        }
        const readSizes = await page.evaluate(() => window.readSizes);
        assert.equal(readSizes.length, refusals.length - 1, 'every file but the large one is read');
        assert.ok(readSizes.every((size) => size <= 64 * 1024), `read ${readSizes}`);
        // The melody kept is still the file opened last, by name too.
        await page.click('button[data-name="SaveButton"]');
        assert.equal((await downloaded('a.onkai')).toString('utf8'), readmeMelody);
        await page.close();
    });
});

// Picks grid button `index` and waits for the lesson to hold it.
async function pick(page, index) {
    const before = (await slots(page)).join();
    await page.click(`button[data-name="Command4(${index})"]`);
    await until(page, async () => (await slots(page)).join() !== before, `the pick of ${index}`);
}

async function pressKeys(page, modifier, key) {
    await page.keyboard.down(modifier);
    await page.keyboard.press(key);
    await page.keyboard.up(modifier);
}

describe('no melody lost without asking', () => {
    test('a drop and 開く over unsaved notes ask first: キャンセル, 保存しない, 保存', {skip: needsCore}, async () => {
        const page = await openPage();
        // Nothing to lose yet: the first drop asks nothing.
        await dropFile(page, 'first.onkai', readmeMelody);
        await until(page, async () => (await slots(page)).join() === readmeSlots.join(), 'the first melody');
        assert.equal(await page.$('dialog.onkaibox[open]'), null);
        await pick(page, 6 * 6 + 2);  // slot 6 had no note
        const changed = await slots(page);
        const other = readmeMelody.replace('[1, 2, 3,', '[6, 6, 6,');

        // キャンセル: the melody stays.
        await dropFile(page, 'other.onkai', other);
        const asked = await boxText(page);
        assert.deepEqual(asked.slice(0, 2), [layoutTitle, '保存しますか？']);
        const answers = await page.$$eval('dialog.onkaibox[open] button', (bs) => bs.map((b) => b.textContent));
        assert.deepEqual(answers, ['保存', '保存しない', 'キャンセル']);
        await pressBoxButton(page, 'キャンセル');
        await boxGone(page);
        assert.deepEqual(await slots(page), changed);

        // 保存しない: the dropped melody replaces it, and nothing is saved.
        await dropFile(page, 'other.onkai', other);
        await boxText(page);
        await pressBoxButton(page, '保存しない');
        await until(page, async () => (await slots(page))[0] === 6, 'the other melody');
        assert.equal(await page.evaluate(() => window.testFiles.modified()), false);

        // 保存: the melody is saved (downloaded) under its name first, then
        // 開く goes on to the chooser.
        await pick(page, 6 * 6 + 3);
        const saved = await slots(page);
        const file = join(work, 'third.onkai');
        writeFileSync(file, readmeMelody);
        await page.click('button[data-name="OpenButton"]');
        await boxText(page);
        const [chooser] =
            await Promise.all([page.waitForFileChooser({timeout: kWriteWait}), pressBoxButton(page, '保存')]);
        assert.deepEqual(JSON.parse((await downloaded('other.onkai')).toString('utf8')).slots, saved);
        await chooser.accept([file]);
        await until(page, async () => (await slots(page)).join() === readmeSlots.join(), 'the third melody');
        assert.deepEqual(page.failures, []);
        await page.close();
    });

    test('leaving the page with unsaved notes has the browser ask; saved, it does not', {skip: needsCore}, async () => {
        const leave = async (page) => {
            let asked = null;
            page.on('dialog', (dialog) => {
                asked = dialog.type();
                dialog.accept();
            });
            const closed = new Promise((resolve) => page.once('close', resolve));
            await page.close({runBeforeUnload: true});
            await closed;
            return asked;
        };
        const unsaved = await openPage();
        await pick(unsaved, 20);
        assert.equal(await leave(unsaved), 'beforeunload');

        const saved = await openPage();
        await pick(saved, 20);
        await pressKeys(saved, 'Control', 's');
        await downloaded('旋律.onkai');
        assert.equal(await leave(saved), null);
    });

    test(
        'the title names the file and marks unsaved changes; a save says so for a while', {skip: needsCore},
        async () => {
            const page = await openPage();
            const title = () => page.title();
            const status = () => page.$eval('[data-name="StatusLine"]', (e) => e.textContent);
            const shownMs = await page.evaluate(() => window.onkaiPage.form.layout.statusShownMs);
            assert.equal(await title(), layoutTitle);
            assert.equal(await status(), '');
            // Each row: what is done, the title after it.
            const steps = [
                [() => pick(page, 20), `*${layoutTitle}`],
                [
                    async () => {
                        await pressKeys(page, 'Control', 's');
                        await downloaded('旋律.onkai');
                    },
                    `旋律.onkai - ${layoutTitle}`
                ],
                [() => pick(page, 6 * 6 + 2), `*旋律.onkai - ${layoutTitle}`],
                [
                    async () => {
                        await dropFile(page, 'a.onkai', readmeMelody);
                        await boxText(page);
                        await pressBoxButton(page, '保存しない');
                        await until(page, async () => (await slots(page)).join() === readmeSlots.join(), 'the melody');
                    },
                    `a.onkai - ${layoutTitle}`
                ],
                [() => page.select('select[data-name="TempoList"]', 'はやい'), `*a.onkai - ${layoutTitle}`],
            ];
            for (const [step, expected] of steps) {
                await step();
                await until(page, async () => (await title()) === expected, `the title ${expected}`);
            }
            // The save above was said, and the saying is gone a while later.
            await pressKeys(page, 'Control', 's');
            await downloaded('a.onkai');
            assert.equal(await title(), `a.onkai - ${layoutTitle}`);
            assert.equal(await status(), '「a.onkai」に保存しました。');
            await new Promise((resolve) => setTimeout(resolve, shownMs));
            await until(page, async () => (await status()) === '', 'the status line to clear');
            assert.deepEqual(page.failures, []);
            await page.close();
        });

    test(
        'the lists\' captions show their access keys, and Alt with the letter reaches the list', {skip: needsCore},
        async () => {
            const page = await openPage();
            const captions = await page.$$eval('.selectorcaption', (cs) => cs.map((c) => c.textContent));
            assert.deepEqual(captions, ['音階(S)', '音色(I)', '速さ(T)']);
            for (const [key, list] of [['s', 'ScaleList'], ['i', 'InstrumentList'], ['t', 'TempoList']]) {
                await pressKeys(page, 'Alt', key);
                assert.equal(await page.evaluate(() => document.activeElement.dataset.name), list, key);
            }
            await page.close();
        });

    test('Ctrl+Z takes back a reset: the notes and their buttons come back', {skip: needsCore}, async () => {
        const page = await openPage();
        await dropFile(page, 'kept.onkai', readmeMelody);
        await until(page, async () => (await slots(page)).join() === readmeSlots.join(), 'the melody');
        const chosen = () => page.evaluate(() => window.onkaiPage.form.gridButtons.map((b) => Boolean(b.chosen)));
        const lit = await chosen();
        await page.focus('button[data-name="Command4(0)"]');
        await pressKeys(page, 'Control', 'r');
        await until(page, async () => (await slots(page)).every((c) => c === 0), 'the reset');
        await pressKeys(page, 'Control', 'z');
        await until(page, async () => (await slots(page)).join() === readmeSlots.join(), 'the melody back');
        assert.deepEqual(await chosen(), lit);
        assert.equal(await page.evaluate(() => window.testFiles.modified()), false);
        // Nothing more to take back: the melody stays.
        await pressKeys(page, 'Control', 'z');
        await new Promise((resolve) => setTimeout(resolve, 200));
        assert.deepEqual(await slots(page), readmeSlots);
        assert.deepEqual(page.failures, []);
        await page.close();
    });

    test(
        'Ctrl+Z steps back through picks, clears and resets, 100 steps deep, as the desktop\'s', {skip: needsCore},
        async () => {
            const page = await openPage();
            const chosen = () =>
                page.evaluate(() => window.onkaiPage.form.gridButtons.flatMap((b, i) => (b.chosen ? [i] : [])));
            const undo = async () => {
                await pressKeys(page, 'Control', 'z');
                // Taken back at once, or not at all.
                return slots(page);
            };
            const empty = new Array(14).fill(0);
            const with_ = (pairs) => empty.map((c, slot) => pairs[slot] ?? c);

            // Two picks nested (the second within the first's note) are one
            // step, as on the desktop, where the second runs inside the first.
            await page.evaluate(() => {
                const {gridButtons} = window.onkaiPage.form;
                gridButtons[6].click();
                gridButtons[12].click();
            });
            await until(page, async () => (await slots(page)).join() === with_({1: 1, 2: 1}).join(), 'both picks');
            assert.deepEqual(await undo(), empty);
            assert.deepEqual(await undo(), empty);

            // Picks, a pick that moves a slot's note, a clear and a reset, each
            // taken back in turn with its buttons.
            const steps = [
                [() => pick(page, 20), with_({3: 3})],
                [() => pick(page, 21), with_({3: 4})],
                [() => pick(page, 0), with_({0: 1, 3: 4})],
                [() => page.click('button[data-name="Command4(0)"]'), with_({3: 4})],
                [() => page.click('button[data-name="Command1"]'), empty],
            ];
            const states = [empty];
            for (const [step, after] of steps) {
                await step();
                await until(page, async () => (await slots(page)).join() === after.join(), `${after}`);
                states.push(after);
            }
            for (let i = states.length - 2; i >= 0; --i) {
                assert.deepEqual(await undo(), states[i], `back to step ${i}`);
                assert.deepEqual(await chosen(), states[i].flatMap((c, slot) => (c ? [slot * 6 + c - 1] : [])));
            }
            assert.deepEqual(await undo(), empty, 'nothing more to take back');

            // 112 edits, one after another: the latest 100 are taken back.
            const edits = await page.evaluate(async () => {
                const {lesson} = window.onkaiPage;
                const settled = () => new Promise((resolve) => {
                    const check = () => (lesson.depth() === 0 ? resolve() : setTimeout(check, 5));
                    check();
                });
                const after = [lesson.slotChoices()];
                for (let row = 0; row < 4; ++row) {
                    for (const clear of [false, true]) {
                        for (let slot = 0; slot < 14; ++slot) {
                            lesson.click(slot * 6 + row);
                            if (!clear)
                                await settled();
                            after.push(lesson.slotChoices());
                        }
                    }
                }
                return after;
            });
            assert.equal(edits.length, 113);
            for (let back = 1; back <= 100; ++back)
                assert.deepEqual(await undo(), edits[112 - back], `${back} steps back`);
            assert.deepEqual(await undo(), edits[12], 'no 101st step');

            // A melody opened from a file starts afresh.
            await pick(page, 20);
            await dropFile(page, 'afresh.onkai', readmeMelody);
            await boxText(page);
            await pressBoxButton(page, '保存しない');
            await until(page, async () => (await slots(page)).join() === readmeSlots.join(), 'the melody');
            assert.deepEqual(await undo(), readmeSlots);
            assert.deepEqual(page.failures, []);
            await page.close();
        });

    test(
        '終了 over unsaved notes asks first: キャンセル stays, 保存 saves and ends, 保存しない ends; もう一度始める then starts with no question',
        {skip: needsCore}, async () => {
            const page = await openPage();
            const asked = [];
            page.on('dialog', (dialog) => {
                asked.push(dialog.type());
                dialog.accept();
            });
            const ended = () => page.evaluate(() => ({
                                                  page: window.onkaiPage.ended,
                                                  lesson: window.onkaiPage.lesson.ended(),
                                                  shown: !document.getElementById('ended').hidden
                                              }));
            const going = {page: false, lesson: false, shown: false};
            await pick(page, 20);
            const melody = await slots(page);

            // キャンセル, by its button and by Escape: the lesson goes on.
            for (const cancel of [() => pressBoxButton(page, 'キャンセル'), () => page.keyboard.press('Escape')]) {
                await page.click('button[data-name="Command5"]');
                assert.deepEqual(
                    await boxText(page), [layoutTitle, '保存しますか？', 'この旋律はまだ保存されていません。']);
                const answers = await page.$$eval('dialog.onkaibox[open] button', (bs) => bs.map((b) => b.textContent));
                assert.deepEqual(answers, ['保存', '保存しない', 'キャンセル']);
                assert.deepEqual(await ended(), going, 'nothing ends while asked');
                await cancel();
                await boxGone(page);
                assert.deepEqual(await ended(), going);
                assert.deepEqual(await slots(page), melody);
            }
            await pick(page, 6 * 6 + 2);

            // 保存しない: the lesson ends, and starting again asks nothing.
            await page.click('button[data-name="Command5"]');
            await boxText(page);
            await pressBoxButton(page, '保存しない');
            await until(page, async () => (await ended()).shown, 'the end');
            assert.deepEqual(await ended(), {page: true, lesson: true, shown: true});
            await Promise.all([page.waitForNavigation(), page.click('#ended button')]);
            await page.waitForSelector('html[data-ready]', {timeout: kWriteWait});
            assert.deepEqual(asked, [], 'the browser asked before もう一度始める');
            await page.evaluate(() => {
                window.testLesson = window.onkaiPage.lesson;
            });

            // 保存: the melody is saved (downloaded), then the lesson ends.
            await pick(page, 20);
            await page.click('button[data-name="Command5"]');
            await boxText(page);
            await pressBoxButton(page, '保存');
            assert.deepEqual(JSON.parse((await downloaded('旋律.onkai')).toString('utf8')).slots, melody);
            await until(page, async () => (await ended()).shown, 'the end after the save');
            await Promise.all([page.waitForNavigation(), page.click('#ended button')]);
            assert.deepEqual(asked, []);
            assert.deepEqual(page.failures, []);
            await page.close();
        });

    test('保存しますか？ says whether the melody was ever saved, and under which name', {skip: needsCore}, async () => {
        const page = await openPage();
        // Each row: what is done before an unsaved change, how the question
        // is brought up, what it says below 保存しますか？.
        const exit = () => page.click('button[data-name="Command5"]');
        const drop = () => dropFile(page, 'b.onkai', readmeMelody);
        const rows = [
            [async () => {}, drop, 'この旋律はまだ保存されていません。'],
            [
                async () => {
                    await pressKeys(page, 'Control', 's');
                    await downloaded('旋律.onkai');
                },
                drop, '「旋律.onkai」に保存していない変更があります。'
            ],
            [
                async () => {
                    await drop();
                    await boxText(page);
                    await pressBoxButton(page, '保存しない');
                    await until(page, async () => (await page.title()).startsWith('b.onkai'), 'b.onkai');
                },
                exit, '「b.onkai」に保存していない変更があります。'
            ],
        ];
        for (const [before, ask, says] of rows) {
            await before();
            await page.click('button[data-name="Command4(83)"]');
            await until(page, () => page.evaluate(() => window.testFiles.modified()), 'an unsaved change');
            await ask();
            assert.deepEqual(await boxText(page), [layoutTitle, '保存しますか？', says]);
            await pressBoxButton(page, 'キャンセル');
            await boxGone(page);
        }
        assert.deepEqual(page.failures, []);
        await page.close();
    });
});

async function exportAs(page, filter) {
    await page.keyboard.down('Control');
    await page.keyboard.press('e');
    await page.keyboard.up('Control');
    await boxText(page);
    writeFileSync(join(shots, 'export-chooser.png'), await page.screenshot());
    await pressBoxButton(page, filter);
}

describe('exports', () => {
    test('MIDI: the bytes of onkai --export', {skip: needsCore || needsDesktop}, async () => {
        const page = await openPage();
        await dropFile(page, '曲.onkai', readmeMelody);
        await until(page, async () => (await slots(page)).join() === readmeSlots.join(), 'the melody');
        await exportAs(page, 'MIDI ファイル (*.mid)');
        assert.deepEqual(await downloaded('曲.mid'), reference.mid);
        await page.close();
    });

    test('WAV: 48 kHz stereo 16-bit with sound where the notes are', {skip: needsCore}, async () => {
        const page = await openPage();
        await dropFile(page, '曲.onkai', readmeMelody);
        await until(page, async () => (await slots(page)).join() === readmeSlots.join(), 'the melody');
        await exportAs(page, 'WAV 音声 (*.wav)');
        const wav = await downloaded('曲.wav');
        assert.equal(wav.toString('latin1', 0, 4), 'RIFF');
        assert.equal(wav.readUInt32LE(4), wav.length - 8);
        assert.equal(wav.toString('latin1', 8, 12), 'WAVE');
        const chunks = riffChunks(wav);
        const format = chunks.get('fmt ');
        assert.deepEqual(
            {
                pcm: format.readUInt16LE(0),
                channels: format.readUInt16LE(2),
                rate: format.readUInt32LE(4),
                bits: format.readUInt16LE(14)
            },
            {pcm: 1, channels: 2, rate: 48000, bits: 16});
        const data = chunks.get('data');
        // Normalised as the desktop's: the loudest sample at -1 dBFS.
        let loudest = 0;
        for (let i = 0; i + 1 < data.length; i += 2)
            loudest = Math.max(loudest, Math.abs(data.readInt16LE(i)));
        assert.equal(loudest, Math.round(10 ** (-1 / 20) * 32767));
        const midi = await page.evaluate(() => Array.from(window.testLesson.midiFile()));
        const notes = noteTimes(Buffer.from(midi));
        // Four bars: the fourteen slots and the bars played again.
        assert.ok(notes.length >= readmeSlots.length, `${notes.length} notes`);
        // Loud within the first tenth of a second of every note, quiet at the end.
        const rms = (fromMs, toMs) => {
            const first = Math.round((fromMs * 48000) / 1000);
            const last = Math.min(data.length / 4, Math.round((toMs * 48000) / 1000));
            let sum = 0;
            for (let i = first; i < last; ++i) {
                const l = data.readInt16LE(4 * i) / 32768;
                const r = data.readInt16LE(4 * i + 2) / 32768;
                sum += (l * l + r * r) / 2;
            }
            return Math.sqrt(sum / Math.max(1, last - first));
        };
        for (const {ms, key} of notes)
            assert.ok(rms(ms + 5, ms + 100) > 0.01, `note ${key} at ${ms} ms sounds`);
        const lengthMs = (data.length / 4 / 48000) * 1000;
        assert.ok(lengthMs > notes.at(-1).ms + 200, 'the release tail is kept');
        assert.ok(rms(lengthMs - 50, lengthMs) < rms(notes[0].ms, notes[0].ms + 100) / 100, 'it ends quiet');
        await page.close();
    });

    test('PNG: the staff as the page draws it, close to onkai --export', {skip: needsCore}, async (t) => {
        const page = await openPage();
        await dropFile(page, '曲.onkai', readmeMelody);
        await until(page, async () => (await slots(page)).join() === readmeSlots.join(), 'the melody');
        await exportAs(page, 'PNG 画像 (*.png)');
        const exported = decodePng(await downloaded('曲.png'));
        assert.deepEqual([exported.width, exported.height], [1390, 250]);
        const clip = await page.$eval('.picturebox .clip', (e) => {
            const r = e.getBoundingClientRect();
            return {x: r.left, y: r.top, width: r.width, height: r.height};
        });
        const shown = decodePng(Buffer.from(await page.screenshot({clip})));
        writeFileSync(join(shots, 'png-export-shown.png'), await page.screenshot({clip}));
        const asShown = comparePixels(exported, {x: 0, y: 0}, shown, {x: 0, y: 0}, clip);
        // The page lays its note layer over the picture; the export draws both
        // into one canvas: colours may differ by rounding where they blend.
        t.diagnostic(
            `against the page's staff: ${asShown.count} pixels differ, ` +
            `${largeDifferences(exported, shown, clip, 8)} by more than 8`);
        assert.ok(
            largeDifferences(exported, shown, clip, 8) === 0,
            `${asShown.count} pixels differ from the page's staff, some by more than rounding`);
        if (reference.png) {
            const desktopPng = decodePng(reference.png);
            const full = {width: 1390, height: 250};
            const differing = largeDifferences(exported, desktopPng, full, 48);
            t.diagnostic(
                `against onkai --export: ${
                    comparePixels(exported, {x: 0, y: 0}, desktopPng, {x: 0, y: 0}, full).count} ` +
                `pixels differ, ${differing} by more than 48`);
            assert.ok(
                differing < 0.001 * full.width * full.height,
                `${differing} pixels differ clearly from onkai --export's`);
            const blank = decodePng(await page
                                        .evaluate(async () => {
                                            const {drawStaff} = await import('./lessonpage.js');
                                            const image = new Image();
                                            image.src = 'pictures/builtin/staff.jpg';
                                            await image.decode();
                                            const canvas = drawStaff({drawOn() {}}, image, 1);
                                            return Array.from(new Uint8Array(
                                                await (await new Promise((r) => canvas.toBlob(r))).arrayBuffer()));
                                        })
                                        .then((b) => Buffer.from(b)));
            assert.ok(
                largeDifferences(blank, desktopPng, full, 48) > 10 * differing,
                'the notes are what the desktop draws, not only the picture');
        }
        await page.close();
    });
});

// Pixels of area {width, height} (both at 0, 0) whose channels differ by more than `by`.
function largeDifferences(a, b, {width, height}, by) {
    let count = 0;
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            const i = (y * a.width + x) * 4;
            const j = (y * b.width + x) * 4;
            if ([0, 1, 2].some((c) => Math.abs(a.data[i + c] - b.data[j + c]) > by))
                ++count;
        }
    }
    return count;
}

function riffChunks(bytes) {
    const chunks = new Map();
    for (let at = 12; at + 8 <= bytes.length;) {
        const size = bytes.readUInt32LE(at + 4);
        chunks.set(bytes.toString('latin1', at, at + 4), bytes.subarray(at + 8, at + 8 + size));
        at += 8 + size + (size % 2);
    }
    return chunks;
}

// The note-ons of a format 0 Standard MIDI File, in ms from its start.
function noteTimes(smf) {
    const division = smf.readUInt16BE(12);
    let at = 14 + 8;
    const end = 14 + 8 + smf.readUInt32BE(18);
    let ticks = 0;
    let usPerQuarter = 500000;
    let ms = 0;
    let status = 0;
    const notes = [];
    const varLength = () => {
        let value = 0;
        for (;;) {
            const b = smf[at++];
            value = (value << 7) | (b & 0x7f);
            if (!(b & 0x80))
                return value;
        }
    };
    while (at < end) {
        const delta = varLength();
        ticks += delta;
        ms += (delta * usPerQuarter) / division / 1000;
        if (smf[at] & 0x80)
            status = smf[at++];
        if (status === 0xff) {
            const type = smf[at++];
            const length = varLength();
            if (type === 0x51)
                usPerQuarter = smf.readUIntBE(at, 3);
            at += length;
        } else if (status === 0xf0 || status === 0xf7) {
            at += varLength();
        } else {
            const kind = status & 0xf0;
            const size = kind === 0xc0 || kind === 0xd0 ? 1 : 2;
            if (kind === 0x90 && smf[at + 1] > 0)
                notes.push({ms, key: smf[at]});
            at += size;
        }
    }
    return notes;
}

// The left, top, right and bottom (mm) of the dark pixels of an A4
// landscape page's picture inside region [left, top, right, bottom] (mm).
function inkBounds(picture, [x0, y0, x1, y1]) {
    const perMm = picture.width / 297;
    let [left, top, right, bottom] = [Infinity, Infinity, -1, -1];
    for (let y = Math.round(y0 * perMm); y < Math.round(y1 * perMm); ++y) {
        for (let x = Math.round(x0 * perMm); x < Math.round(x1 * perMm); ++x) {
            if (picture.data[(y * picture.width + x) * 4 + 1] < 160) {
                [left, top] = [Math.min(left, x), Math.min(top, y)];
                [right, bottom] = [Math.max(right, x), Math.max(bottom, y)];
            }
        }
    }
    return [left, top, right, bottom].map((v) => v / perMm);
}

describe('printing', () => {
    test(
        '印刷 prints the lesson page: one A4 landscape page, laid out as the desktop\'s; the screen stays',
        {skip: needsCore}, async () => {
            const page = await openPage();
            await dropFile(page, '曲.onkai', readmeMelody);
            await until(page, async () => (await slots(page)).join() === readmeSlots.join(), 'the melody');
            await page.evaluate(() => Promise.all(window.onkaiPage.form.gridButtons.map((b) => b.pending)));
            const before = decodePng(Buffer.from(await page.screenshot()));
            await page.evaluate(() => {
                window.printed = 0;
                window.print = () => {
                    ++window.printed;
                };
            });
            await page.keyboard.down('Control');
            await page.keyboard.press('p');
            await page.keyboard.up('Control');
            await until(page, () => page.evaluate(() => window.printed === 1), 'window.print()');
            const afterwards = decodePng(Buffer.from(await page.screenshot()));
            assert.equal(
                comparePixels(afterwards, {x: 0, y: 0}, before, {x: 0, y: 0}, before).count, 0,
                'the screen is as it was');

            const pdf = Buffer.from(await page.pdf({preferCSSPageSize: true, printBackground: true}));
            const file = join(shots, 'lesson-page.pdf');
            writeFileSync(file, pdf);
            const info = execFileSync('pdfinfo', [file], {encoding: 'utf8'});
            assert.match(info, /^Pages:\s+1$/m);
            const [, w, h] = info.match(/^Page size:\s+([\d.]+) x ([\d.]+) pts/m);
            assert.ok(Math.abs(w - 841.89) < 1 && Math.abs(h - 595.28) < 1, `A4 landscape, not ${w} x ${h}`);
            const text = execFileSync('pdftotext', ['-layout', file, '-'], {encoding: 'utf8'});
            const title = await page.evaluate(() => window.onkaiPage.form.layout.label1.text);
            assert.ok(text.includes(title), `the title in ${JSON.stringify(text)}`);
            const {scale, instrument, quarter_ms: quarterMs} = JSON.parse(readmeMelody);
            assert.deepEqual([scale, instrument, quarterMs], ['minyo', 'piano', 400], 'the README melody\'s options');
            // pdftotext gives the ideographic spaces as plain ones.
            assert.match(
                text, /^音階\s+民謡音階\s+音色\s+ピアノ\s+速さ\s+ふつう（♩＝150）\s+曲\.onkai$/m,
                'the lesson line, the melody file\'s name at its end');
            assert.match(text, /^\s*年\s+組\s+番\s+名前$/m, 'the class line');
            assert.match(text, /^日付$/m, 'the date line');

            // The staff stands where the desktop's page has it, drawn with the notes.
            execFileSync('pdftoppm', ['-png', '-r', '50', '-singlefile', file, join(shots, 'lesson-page')]);
            const picture = decodePng(readFileSync(join(shots, 'lesson-page.png')));
            const perMm = picture.width / 297;
            const dark = (xMm, yMm, wMm, hMm) => {
                let count = 0;
                for (let y = Math.round(yMm * perMm); y < Math.round((yMm + hMm) * perMm); ++y)
                    for (let x = Math.round(xMm * perMm); x < Math.round((xMm + wMm) * perMm); ++x)
                        count += picture.data[(y * picture.width + x) * 4 + 1] < 128 ? 1 : 0;
                return count;
            };
            assert.ok(dark(12, 36, 273, 50) > 2000, 'the staff is on the page');
            assert.equal(dark(12, 90, 273, 25), 0, 'nothing between the staff and the class line');
            assert.ok(dark(12, 124.5, 273, 1) > 0.6 * 273 * perMm, 'the class line');
            assert.ok(dark(12, 149.5, 110, 1) > 0.8 * 100 * perMm, 'the date line');
            // Below the date line only the QR code of the melody's link, in the
            // bottom right corner (its own test reads it: link.test.mjs).
            const code = await page.evaluate(async () => (await import('./layout.js')).page.linkCode);
            assert.deepEqual(code, {x: 253, y: 166, width: 32, height: 32});
            assert.equal(dark(12, 155, code.x - 12 - 1, 43), 0, 'nothing below the date line left of the code');
            assert.equal(dark(code.x, 155, 285 - code.x, code.y - 155 - 1), 0, 'nothing above the code');
            assert.ok(
                dark(code.x + 4, code.y + 4, code.width - 8, code.height - 8) > 0.3 * (24 * perMm) ** 2,
                'the code in the corner');

            // Each part's ink lies where it lies on the desktop's PDF of the same
            // page, within a millimetre (two pixels here; the faces are drawn by
            // other engines).
            if (reference.pdf) {
                const desktopFile = join(work, 'desktop.pdf');
                const desktopText = execFileSync('pdftotext', ['-layout', desktopFile, '-'], {encoding: 'utf8'});
                const words = (t) => t.split(/\s+/).filter((word) => word.length > 0);
                assert.deepEqual(words(text), words(desktopText), 'the same texts as the desktop\'s page');
                execFileSync('pdftoppm', ['-png', '-r', '50', '-singlefile', desktopFile, join(work, 'desktop-page')]);
                const desktopPicture = decodePng(readFileSync(join(work, 'desktop-page.png')));
                for (const [part, region] of [
                         ['title', [0, 0, 297, 27]], ['lesson line', [0, 28, 200, 36]],
                         ['file name', [200, 28, 297, 36]], ['staff', [0, 36, 297, 90]],
                         ['class line', [0, 110, 297, 135]], ['date line', [0, 138, 297, 160]]]) {
                    const web = inkBounds(picture, region);
                    const ours = inkBounds(desktopPicture, region);
                    assert.ok(
                        web.every((v, i) => Math.abs(v - ours[i]) <= 1.1),
                        `${part}: ${web} mm, the desktop's ${ours} mm`);
                }
                // The staff is the desktop's, pixel for pixel but for the edges
                // of its strokes: at 100 dpi, a staff moved or stretched by a
                // quarter of a millimetre differs in most of its ink.
                const fine = (pdf, name) => {
                    execFileSync('pdftoppm', ['-png', '-r', '100', '-singlefile', pdf, join(work, name)]);
                    return decodePng(readFileSync(join(work, `${name}.png`)));
                };
                const [webStaff, desktopStaff] = [fine(file, 'web-fine'), fine(desktopFile, 'desktop-fine')];
                const finePerMm = webStaff.width / 297;
                let [ink, differing] = [0, 0];
                for (let y = Math.round(36 * finePerMm); y < Math.round(90 * finePerMm); ++y) {
                    for (let x = 0; x < webStaff.width; ++x) {
                        const i = (y * webStaff.width + x) * 4 + 1;
                        ink += desktopStaff.data[i] < 128 ? 1 : 0;
                        differing += Math.abs(webStaff.data[i] - desktopStaff.data[i]) > 160 ? 1 : 0;
                    }
                }
                assert.ok(
                    ink > 5000 && differing < 0.05 * ink,
                    `${differing} of the staff's pixels differ clearly from the desktop's (${ink} of ink)`);
            }
            await page.close();
        });

    test(
        'the lesson line names each list\'s choice and the tempo, a preset\'s by its name', {skip: needsCore},
        async () => {
            const page = await openPage();
            const lines = await page.evaluate(async () => {
                const {lessonText} = await import('./lessonpage.js');
                const {core} = window.onkaiPage.lesson;
                return [[0, 0, 400], [3, 2, 600], [1, 1, 351], [2, 3, 800], [0, 1, 300]].map(
                    ([scale, instrument, quarterMs]) => lessonText({scale, instrument, quarterMs}, core));
            });
            assert.deepEqual(lines, [
                '音階　民謡音階　　音色　ピアノ　　速さ　ふつう（♩＝150）',
                '音階　沖縄音階　　音色　三味線　　速さ　ゆっくり（♩＝100）',
                '音階　都節音階　　音色　箏　　速さ　♩＝171',
                '音階　律音階　　音色　尺八　　速さ　♩＝75',
                '音階　民謡音階　　音色　箏　　速さ　はやい（♩＝200）',
            ]);
            await page.close();
        });
});

describe('the about box', () => {
    test(
        'its button stands right of the file buttons, clear of every control, at any scale', {skip: needsCore},
        async () => {
            for (const viewport of [kDesign, {width: 800, height: 520}]) {
                const page = await openPage(viewport);
                const placed = await page.evaluate(() => {
                    const {form} = window.onkaiPage;
                    const button = window.testFiles.aboutButton;
                    const box = (e) => {
                        const r = e.getBoundingClientRect();
                        return {x: r.left, y: r.top, width: r.width, height: r.height};
                    };
                    const entry = form.entries.find((e) => e.element === button);
                    return {
                        shown: box(button),
                        mapped: form.map(entry.design),
                        design: entry.design,
                        area: form.layout.extrasArea,
                        others: form.entries.filter((e) => e.element !== button).map((e) => box(e.element))
                    };
                });
                assert.deepEqual(placed.shown, placed.mapped, 'scaled as the form\'s controls are');
                writeFileSync(
                    join(shots, `about-button-${viewport.width}x${viewport.height}.png`), await page.screenshot());
                const {design, area} = placed;
                assert.ok(
                    design.x >= area.x && design.y >= area.y && design.x + design.width <= area.x + area.width &&
                        design.y + design.height <= area.y + area.height,
                    'inside the free area');
                for (const other of placed.others) {
                    const apart = placed.shown.x >= other.x + other.width ||
                        other.x >= placed.shown.x + placed.shown.width || placed.shown.y >= other.y + other.height ||
                        other.y >= placed.shown.y + placed.shown.height;
                    assert.ok(apart, `overlaps ${JSON.stringify(other)}`);
                }
                await page.close();
            }
        });

    test(
        'it names every component with its licence, each linked to a file the site has', {skip: needsCore},
        async () => {
            const page = await openPage();
            await page.click('button[data-name="AboutButton"]');
            await page.waitForSelector('dialog.about[open]');
            writeFileSync(join(shots, 'about.png'), await page.screenshot());
            const shown = await page.$eval(
                'dialog.about[open]',
                (box) => ({
                    text: box.textContent,
                    links: [...box.querySelectorAll('a')].map((a) => ({text: a.textContent, href: a.href})),
                }));
            for (const [name, licence] of [
                     ['onkai', 'MIT'], ['FluidSynth', 'LGPL 2.1'], ['js-synthesizer', 'BSD'], ['FluidR3_GM', 'MIT'],
                     ['Frank Wen', 'MIT'], ['IPA', 'IPA Font License v1.0'], ['emscripten', 'MIT'],
                     ['libfluidsynth-2.4.6.js', 'LGPL']]) {
                assert.ok(shown.text.includes(name), `names ${name}`);
                assert.ok(shown.text.includes(licence), `names ${licence}`);
            }
            const expected = {
                'MIT License': 'MIT License',
                'GNU LGPL 2.1': 'GNU LESSER GENERAL PUBLIC LICENSE',
                'BSD 3-Clause License': 'Redistribution and use',
                'IPA Font License v1.0': 'IPA',
                'MIT License / University of Illinois/NCSA Open Source License': 'NCSA'
            };
            assert.ok(shown.links.length >= 6);
            for (const link of shown.links) {
                const {status, body} = await fetchText(link.href);
                assert.equal(status, 200, link.href);
                if (expected[link.text])
                    assert.ok(
                        body.includes(expected[link.text]) ||
                            link.text === 'MIT License' && /Permission is hereby granted/.test(body),
                        `${link.href} holds its licence`);
            }
            await page.keyboard.press('Escape');
            await page.waitForSelector('dialog.about', {hidden: true});
            await page.close();
        });
});

// GET over node:http (the runner has no fetch under --no-experimental-fetch).
function fetchText(url) {
    return new Promise((resolve, reject) => {
        get(url, (response) => {
            let body = '';
            response.setEncoding('utf8');
            response.on('data', (chunk) => {
                body += chunk;
            });
            response.on('end', () => resolve({status: response.statusCode, body}));
        }).on('error', reject);
    });
}

describe('the fonts', () => {
    test(
        'hold every character of the file buttons\' boxes, the lesson page (its lesson and writing lines), the about box and a file\'s own tempo',
        async () => {
            const covered = (file) => new Set(JSON.parse(execFileSync(
                '/usr/bin/python3',
                [
                    '-c', `
import json, sys
from fontTools.ttLib import TTFont
print(json.dumps(sorted(TTFont(sys.argv[1]).getBestCmap())))`,
                    join(site, 'fonts', file)
                ],
                {encoding: 'utf8'})));
            const strings = await import(join(site, 'strings.js'));
            const pieces = [];
            const walk = (value) => {
                if (typeof value === 'string')
                    pieces.push(value);
                else if (typeof value === 'function')
                    pieces.push(value(''));
                else if (value && typeof value === 'object')
                    Object.values(value).forEach(walk);
            };
            walk([strings.files, strings.about, strings.otherTempo]);
            // The lesson line's own words, the core's catalogue's.
            const {MessageId, text} = await import(join(site, 'messages.js'));
            walk([MessageId.LessonLine, MessageId.TempoPerMinute, MessageId.TempoOfPreset].map((id) => text({id})));
            // The lesson page's lesson line (every list's labels, a tempo's digits)
            // and its writing lines' captions.
            const {page, tables} = await import(join(site, 'layout.js'));
            walk([
                page.classLine, page.dateLine, tables.selectorCaptions, '0123456789',
                // The export chooser's rows and a download's name, shown in
                // the chooser and the status line.
                tables.exportChoices, tables.melodyFile,
                ...[tables.scales, tables.instruments, tables.tempoPresets].map((list) => list.map((e) => e.label))
            ]);
            const wanted = new Set([...pieces.join('')].map((c) => c.codePointAt(0)).filter((c) => c > 0x20));
            for (const file of ['gothic.woff2', 'mincho.woff2']) {
                const cmap = covered(file);
                const missing = [...wanted].filter((c) => !cmap.has(c)).map((c) => String.fromCodePoint(c));
                assert.deepEqual(missing, [], file);
            }
        });
});

describe('who made the melody', () => {
    const pupil = {grade: '5', group: '2', number: '3', name: 'やまだ'};
    const offered = '5年2組03番_やまだ.onkai';

    // Enters `values` (年, 組, 番, 名前) in the 名前 box and presses OK.
    async function enterPupil(page, values) {
        await page.click('button[data-name="PupilButton"]');
        await page.waitForSelector('dialog.onkaibox[open] form.fields', {timeout: kWriteWait});
        const fields = await page.$$('dialog.onkaibox[open] form.fields input');
        assert.equal(fields.length, 4);
        for (const [i, field] of fields.entries()) {
            await field.evaluate((f) => {
                f.value = '';
            });
            await field.type(values[i]);
        }
        await pressBoxButton(page, 'OK');
        await boxGone(page);
    }

    test(
        '名前 keeps the entry in this browser; a save is named by it and carries its keys', {skip: needsCore},
        async () => {
            const page = await openPage();
            const button = await page.$('button[data-name="PupilButton"]');
            assert.equal(await button.evaluate((b) => b.textContent), '名前');

            // A name longer than a file may carry keeps OK from being pressed.
            await page.click('button[data-name="PupilButton"]');
            await page.waitForSelector('dialog.onkaibox[open] form.fields', {timeout: kWriteWait});
            const name = (await page.$$('dialog.onkaibox[open] form.fields input'))[3];
            await name.type('あ'.repeat(22));
            assert.equal(await page.$eval('dialog.onkaibox[open] button[type="submit"]', (b) => b.disabled), true);
            await pressBoxButton(page, 'キャンセル');
            await boxGone(page);

            await enterPupil(page, ['5', '2', '3', 'やまだ']);
            await page.reload();
            await page.waitForSelector('html[data-ready]', {timeout: kWriteWait});
            assert.deepEqual({...await page.evaluate(() => window.onkaiPage.lesson.devicePupil())}, pupil);
            // The box shows what is kept.
            await page.click('button[data-name="PupilButton"]');
            await page.waitForSelector('dialog.onkaibox[open] form.fields', {timeout: kWriteWait});
            assert.deepEqual(
                await page.$$eval('dialog.onkaibox[open] form.fields input', (fs) => fs.map((f) => f.value)),
                ['5', '2', '3', 'やまだ']);
            await pressBoxButton(page, 'キャンセル');
            await boxGone(page);

            await pressKeys(page, 'Control', 's');
            const saved = (await downloaded(offered)).toString('utf8');
            assert.match(
                saved, /"quarter_ms": 400, "grade": "5", "class": "2", "number": "3", "name": "やまだ"\}\n$/);
            assert.deepEqual(page.failures, []);
            await page.close();
        });

    test('after a save, 保存しますか？ names the saved file; a file\'s own names stay', {skip: needsCore}, async () => {
        const page = await openPage();
        await enterPupil(page, ['5', '2', '3', 'やまだ']);
        await page.click('button[data-name="Command4(83)"]');
        await pressKeys(page, 'Control', 's');
        await downloaded(offered);
        await page.click('button[data-name="Command4(82)"]');
        await until(page, () => page.evaluate(() => window.testFiles.modified()), 'an unsaved change');

        // A teacher's copy of another pupil's file: its names, not the entry.
        const other = readmeMelody.replace('}\n', ', "grade": "5", "class": "2", "number": "7", "name": "はな"}\n');
        await dropFile(page, 'hana.onkai', other);
        assert.deepEqual(
            await boxText(page), [layoutTitle, '保存しますか？', `「${offered}」に保存していない変更があります。`]);
        await pressBoxButton(page, '保存しない');
        await until(page, async () => (await page.title()).startsWith('hana.onkai'), 'hana.onkai opened');
        assert.equal(await page.evaluate(() => window.testLesson.pupil().name), 'はな');
        await pressKeys(page, 'Control', 's');
        assert.match(
            (await downloaded('5年2組07番_はな.onkai')).toString('utf8'), /"number": "7", "name": "はな"\}\n$/);
        assert.deepEqual(page.failures, []);
        await page.close();
    });

    test('the printed page writes the names on the class line and is titled by them', {skip: needsCore}, async () => {
        const page = await openPage();
        await enterPupil(page, ['5', 'い', '12', 'やまだ']);
        await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
        assert.equal(await page.title(), '5年い組12番_やまだ');
        const pdf = Buffer.from(await page.pdf({preferCSSPageSize: true, printBackground: true}));
        const file = join(shots, 'lesson-page-named.pdf');
        writeFileSync(file, pdf);
        const text = execFileSync('pdftotext', ['-layout', file, '-'], {encoding: 'utf8'});
        assert.match(text, /^\s*5\s+年\s+い\s+組\s+12\s+番\s+名前\s+やまだ$/m, text);
        await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
        assert.equal(await page.title(), layoutTitle);
        assert.deepEqual(page.failures, []);
        await page.close();
    });
});
