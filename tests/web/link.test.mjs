// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// A melody handed in by link in Debian's Chromium: the link and its QR code
// in 共有's box (the code read off the screen by zbarimg), the printed page's
// code (read off page.pdf()), the same fragment as the desktop's --link, a
// link opened in a fresh page, online and offline, the question before an
// unsaved melody is replaced, and spoiled links refused.
//   tools/build-web.sh && node --no-experimental-fetch --test tests/web/link.test.mjs

import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import {existsSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {startServer} from '../../tools/web/serve.mjs';

import {kPrefix, launchBrowser, poll, privateEnv, root, site} from './rig.mjs';

const desktop = join(root, 'build', 'ci', 'bin', 'onkai');
const kWait = 15000;

let server;
let address;
let browser;
let work;

const haveZbar = spawnSync('zbarimg', ['--version']).status === 0;
const needsZbar = haveZbar ? false : 'zbarimg is not installed (tools/install-deps.sh installs zbar-tools)';
const needsDesktop = existsSync(desktop) ? false : `build the desktop first (${desktop})`;

before(async () => {
    assert.ok(existsSync(join(site, 'core', 'onkai-core.wasm')), 'build the site first: tools/build-web.sh');
    work = mkdtempSync(join(tmpdir(), 'onkai-link-'));
    ({server, address} = await startServer({port: 0, dir: site, prefix: kPrefix}));
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    server?.close();
    if (work)
        rmSync(work, {recursive: true, force: true});
});

const siteUrl = () => `${address}${kPrefix}`;

async function openPage(url = siteUrl(), into = browser) {
    const page = await into.newPage();
    page.failures = [];
    page.on('pageerror', (e) => page.failures.push(e.message));
    await page.setViewport({width: 1424, height: 921, deviceScaleFactor: 1});
    await page.goto(url);
    await page.waitForSelector('html[data-ready]', {timeout: kWait});
    return page;
}

// A melody file's text, as the desktop writes it.
const melodyText = (slots, scale = 'minyo', instrument = 'piano', quarterMs = 400) =>
    `{"format": "onkai-melody", "version": 1, "slots": [${slots.join(', ')}], "scale": "${scale}", ` +
    `"instrument": "${instrument}", "quarter_ms": ${quarterMs}}\n`;
const kSlots = [1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 0];
const kOther = [6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 6];
const kScales = ['minyo', 'miyakobushi', 'ritsu', 'ryukyu'];
const kInstruments = ['piano', 'koto', 'shamisen', 'shakuhachi'];

const state = (page) => page.evaluate(() => {
    const {lesson, form} = window.onkaiPage;
    return {
        slots: lesson.slotChoices(),
        options: lesson.options(),
        lists: form.lists.map((list) => list.value),
        chosen: form.gridButtons.filter((b) => b.chosen).length,
        hash: window.location.hash,
        title: document.title
    };
});
const openText = (page, text) => page.evaluate((t) => {
    const refusal = window.onkaiPage.lesson.openMelody(t);
    window.onkaiPage.form.showOptions(window.onkaiPage.lesson.options());
    return refusal;
}, text);
const fragmentOf = (page) => page.evaluate(() => window.onkaiPage.lesson.linkFragment());

// The open box's heading and paragraphs; null when none is open.
const openBox = (page) => page.evaluate(() => {
    const box = document.querySelector('dialog[open]');
    return box ? [...box.querySelectorAll('h2, p')].map((e) => e.textContent) : null;
});
const answer = (page, value) => page.click(`dialog[open] button[data-answer="${value}"]`);

function zbar(png) {
    const path = join(work, `${Math.random().toString(36).slice(2)}.png`);
    writeFileSync(path, png);
    const run = spawnSync('zbarimg', ['--raw', '-q', path], {encoding: 'utf8'});
    return run.status === 0 ? run.stdout.replace(/\n$/, '') : `(nothing read: ${run.status})`;
}

describe('links', () => {
    test('every scale, instrument and tempo goes round through a link; the page module reads it', async () => {
        const page = await openPage();
        const failures = await page.evaluate(async (scales, instruments, slots) => {
            const {melodyFromLink} = await import('./melodylink.js');
            const {lesson} = window.onkaiPage;
            const wrong = [];
            // Every tempo, and with them every scale and instrument in turn
            // (the core's own tests take every one with every other).
            for (let ms = 300; ms <= 800; ++ms) {
                const [scale, instrument] = [ms % 4, Math.floor(ms / 4) % 4];
                const [scaleName, instrumentName] = [scales[scale], instruments[instrument]];
                {
                    {
                        const text = `{"format": "onkai-melody", "version": 1, "slots": [${slots.join(', ')}], ` +
                            `"scale": "${scaleName}", "instrument": "${instrumentName}", "quarter_ms": ${ms}}\n`;
                        lesson.openMelody(text);
                        const fragment = lesson.linkFragment();
                        const read = melodyFromLink(`https://example.org/o/#${fragment}`);
                        if (fragment.length > 40 || !read.melody || read.melody.text !== text ||
                            read.melody.scale !== scale || read.melody.instrument !== instrument ||
                            read.melody.quarterMs !== ms || read.melody.slots.join() !== slots.join())
                            wrong.push(`${scaleName} ${instrumentName} ${ms}: ${fragment} ${read.error}`);
                    }
                }
            }
            return wrong;
        }, kScales, kInstruments, kSlots);
        assert.deepEqual(failures, []);
        const refused = await page.evaluate(async () => (await import('./melodylink.js')).melodyFromLink('#Bxyz'));
        assert.equal(refused.melody, null);
        assert.ok(refused.error.length > 0 && refused.errorInEnglish.length > 0);
        assert.deepEqual(page.failures, []);
        await page.close();
    });

    test('the page\'s fragment is the desktop\'s --link for the same file', {skip: needsDesktop}, async () => {
        const page = await openPage();
        const url = 'https://school.example.jp/ongaku/onkai/';
        for (const [i, scale] of kScales.entries()) {
            for (const [j, instrument] of kInstruments.entries()) {
                const text = melodyText(i % 2 ? kSlots : kOther, scale, instrument, 300 + 31 * (4 * i + j));
                const file = join(work, `${scale}-${instrument}.onkai`);
                writeFileSync(file, text);
                const printed = execFileSync(
                    desktop, ['--link', file, '--site', url],
                    {env: privateEnv({QT_QPA_PLATFORM: 'offscreen'}), encoding: 'utf8'});
                assert.equal(await openText(page, text), '');
                assert.equal(printed, `${url}#${await fragmentOf(page)}\n`, `${scale} ${instrument}`);
            }
        }
        await page.close();
    });

    test(
        '共有 gives the link and its QR code, which zbarimg reads off the screen; the name only when ticked',
        {skip: needsZbar}, async () => {
            await browser.defaultBrowserContext().overridePermissions(
                address, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
            const page = await openPage();
            assert.equal(await openText(page, melodyText(kSlots, 'ritsu', 'koto', 321)), '');
            // The names the melody carries: this device's entry, as the 名前 box keeps it.
            assert.equal(
                await page.evaluate(
                    () => window.onkaiPage.lesson.setDevicePupil(
                        {grade: '5', group: '2', number: '03', name: 'やまだ はなこ'})),
                true);
            await page.click('button[data-name="ShareButton"]');
            await page.waitForSelector('dialog.share[open] canvas.qrcode', {timeout: kWait});
            const fragment = await fragmentOf(page);
            const link = await page.$eval('dialog.share input[name="link"]', (field) => field.value);
            assert.equal(link, `${siteUrl()}#${fragment}`);
            assert.ok(fragment.length <= 40, fragment);
            assert.equal(await page.$eval('dialog.share input[name="withName"]', (tick) => tick.checked), false);
            const screenCode = async () =>
                zbar(Buffer.from(await (await page.$('dialog.share canvas.qrcode')).screenshot()));
            assert.equal(await screenCode(), link);

            await page.click('dialog.share input[name="withName"]');
            const named = await page.$eval('dialog.share input[name="link"]', (field) => field.value);
            assert.ok(named.startsWith(`${link}.`), named);
            assert.equal(await screenCode(), named);
            const read =
                await page.evaluate(async (text) => (await import('./melodylink.js')).melodyFromLink(text), named);
            assert.deepEqual(read.melody.pupil, {grade: '5', group: '2', number: '03', name: 'やまだ はなこ'});

            await page.click('dialog.share button[data-action="copy"]');
            await poll(
                () => page.evaluate(() => document.querySelector('dialog.share .status').textContent),
                'the copy to be told');
            assert.equal(await page.evaluate(() => navigator.clipboard.readText()), named);
            // Headless Chromium here has no share sheet, nor then its button.
            const hasShare = await page.evaluate(() => typeof navigator.share === 'function');
            assert.equal(!!(await page.$('dialog.share button[data-action="share"]')), hasShare);
            assert.deepEqual(page.failures, []);
            await page.close();
        });

    test('a link too long for a code says so, and still gives the link', async () => {
        const page = await openPage(`${siteUrl()}?class=${'x'.repeat(40)}`);
        const longest = {grade: '123456789012', group: '123456789012', number: '123456789012', name: 'あ'.repeat(21)};
        await page.evaluate((name) => {
            window.onkaiPage.share.pupilName = () => name;
        }, longest);
        await page.click('button[data-name="ShareButton"]');
        await page.click('dialog.share input[name="withName"]');
        const shown = await page.$eval('dialog.share', (box) => ({
                                                           link: box.querySelector('input[name="link"]').value,
                                                           code: !box.querySelector('canvas.qrcode').hidden,
                                                           tooLong: !box.querySelector('.toolong').hidden,
                                                       }));
        assert.ok(new TextEncoder().encode(shown.link).length > 213, shown.link);
        assert.deepEqual([shown.code, shown.tooLong], [false, true]);
        const read =
            await page.evaluate(async (text) => (await import('./melodylink.js')).melodyFromLink(text), shown.link);
        assert.deepEqual(read.melody.pupil, longest);
        await page.click('dialog.share input[name="withName"]');
        assert.equal(await page.$eval('dialog.share canvas.qrcode', (c) => c.hidden), false);
        await page.close();
    });

    test('where the browser has a share sheet, its button hands it the link', async () => {
        const page = await browser.newPage();
        await page.evaluateOnNewDocument(() => {
            navigator.share = async (data) => {
                window.sharedData = data;
            };
        });
        await page.goto(siteUrl());
        await page.waitForSelector('html[data-ready]', {timeout: kWait});
        await page.click('button[data-name="ShareButton"]');
        await page.click('dialog.share button[data-action="share"]');
        const data = await poll(() => page.evaluate(() => window.sharedData), 'the share sheet');
        assert.equal(data.url, `${siteUrl()}#${await fragmentOf(page)}`);
        await page.close();
    });

    test('the printed page carries the link\'s QR code in its corner', {skip: needsZbar}, async () => {
        const page = await openPage();
        assert.equal(await openText(page, melodyText(kOther, 'ryukyu', 'shakuhachi', 777)), '');
        await page.evaluate(async () => {
            window.print = () => {};
            await window.onkaiPage.files.print();
        });
        const pdf = join(work, 'printed.pdf');
        writeFileSync(pdf, Buffer.from(await page.pdf({preferCSSPageSize: true, printBackground: true})));
        execFileSync('pdftoppm', ['-r', '200', '-png', '-singlefile', pdf, join(work, 'printed')]);
        const run = spawnSync('zbarimg', ['--raw', '-q', join(work, 'printed.png')], {encoding: 'utf8'});
        assert.equal(run.stdout, `${siteUrl()}#${await fragmentOf(page)}\n`);
        await page.close();
    });

    test('a link opens its melody in a fresh page, ready to play, and leaves the address bar', async () => {
        const maker = await openPage();
        await openText(maker, melodyText(kSlots, 'miyakobushi', 'shamisen', 600));
        const fragment = await fragmentOf(maker);
        const made = await state(maker);
        await maker.close();

        const page = await openPage(`${siteUrl()}#${fragment}`);
        assert.equal(await page.evaluate(() => window.onkaiPage.share.opening), true);
        const opened = await state(page);
        assert.deepEqual(opened.slots, kSlots);
        assert.deepEqual(opened.options, made.options);
        assert.deepEqual(opened.lists, made.lists, 'the lists show the link\'s options');
        assert.equal(opened.chosen, kSlots.filter((c) => c !== 0).length, 'the grid shows the melody');
        assert.equal(opened.hash, '');
        assert.equal(page.url(), siteUrl());
        assert.equal(
            opened.title, await page.evaluate(() => window.onkaiPage.form.layout.windowTitle),
            'opened unchanged, from no file');
        assert.equal(await openBox(page), null);
        // A reload opens the page afresh, without the link's melody.
        await page.reload();
        await page.waitForSelector('html[data-ready]', {timeout: kWait});
        assert.deepEqual((await state(page)).slots, Array(14).fill(0));
        assert.deepEqual(page.failures, []);
        await page.close();
    });

    test('a link given to an open page asks 保存しますか？ first over an unsaved melody', async () => {
        const page = await openPage();
        await openText(page, melodyText(kOther));
        const fragment = await page.evaluate(() => window.onkaiPage.lesson.linkFragment());
        await page.click('button[data-name="Command4(20)"]');  // an unsaved change
        await poll(async () => (await state(page)).title.startsWith('*'), 'the change');
        const before = (await state(page)).slots;
        await openText(page, melodyText(kSlots));              // what the link will replace...
        await page.click('button[data-name="Command4(20)"]');  // ...changed, unsaved
        await poll(
            async () => (await state(page)).title.startsWith('*') &&
                await page.evaluate(() => window.onkaiPage.lesson.depth() === 0),
            'the second change');
        const unsaved = (await state(page)).slots;
        assert.notDeepEqual(unsaved, before);

        await page.evaluate((f) => {
            window.location.hash = f;
        }, fragment);
        await poll(() => openBox(page), 'the question');
        assert.deepEqual(
            (await openBox(page)).slice(0, 2),
            [await page.evaluate(() => window.onkaiPage.form.layout.windowTitle), '保存しますか？']);
        await answer(page, 'cancel');
        assert.equal(await page.evaluate(() => window.onkaiPage.share.opening), false);
        assert.deepEqual((await state(page)).slots, unsaved, 'キャンセル keeps the melody');
        assert.equal((await state(page)).hash, '');

        await page.evaluate((f) => {
            window.location.hash = f;
        }, fragment);
        await poll(() => openBox(page), 'the question again');
        await answer(page, 'no');
        assert.equal(await page.evaluate(() => window.onkaiPage.share.opening), true);
        assert.deepEqual((await state(page)).slots, kOther, '保存しない takes the link\'s melody');
        await page.close();
    });

    test('a link that comes while a question is open waits for it, and is then asked about', async () => {
        const page = await openPage();
        await openText(page, melodyText(kOther));
        const fragment = await fragmentOf(page);
        await openText(page, melodyText(kSlots));
        await page.click('button[data-name="Command4(20)"]');  // an unsaved change
        await poll(
            async () => (await state(page)).title.startsWith('*') &&
                await page.evaluate(() => window.onkaiPage.lesson.depth() === 0),
            'the change');
        const unsaved = (await state(page)).slots;

        await page.click('button[data-name="Command5"]');  // 終了 asks first
        await poll(() => openBox(page), '終了\'s question');
        await page.evaluate((f) => {
            window.location.hash = f;
        }, fragment);
        await answer(page, 'cancel');
        assert.deepEqual((await state(page)).slots, unsaved, 'キャンセル keeps the melody');
        await poll(() => openBox(page), 'the link\'s question, once 終了\'s is answered');
        assert.equal((await openBox(page))[1], '保存しますか？');
        await answer(page, 'no');
        assert.equal(await page.evaluate(() => window.onkaiPage.share.opening), true);
        assert.deepEqual((await state(page)).slots, kOther, '保存しない takes the link\'s melody');
        assert.equal((await state(page)).hash, '');
        await page.close();
    });

    test('a spoiled or foreign link says why and changes nothing, asking nothing first', async () => {
        const page = await openPage();
        await openText(page, melodyText(kSlots, 'ritsu', 'koto', 500));
        await page.click('button[data-name="Command4(20)"]');  // unsaved: a good link would ask
        await poll(
            async () => (await state(page)).title.startsWith('*') &&
                await page.evaluate(() => window.onkaiPage.lesson.depth() === 0),
            'the change');
        const fragment = await fragmentOf(page);
        const before = await state(page);
        const changedAt = (at) => fragment.slice(0, at) + (fragment[at] === 'A' ? 'B' : 'A') + fragment.slice(at + 1);
        const spoiled = [
            changedAt(5), changedAt(fragment.length - 1), fragment.slice(0, -1), `${fragment}A`,
            `B${fragment.slice(1)}`, `${fragment}.QUJD`, 'hello'
        ];
        for (const bad of spoiled) {
            await page.evaluate((f) => {
                window.location.hash = f;
            }, bad);
            await poll(() => openBox(page), `the message for ${bad}`);
            const box = await openBox(page);
            assert.equal(box[1], 'リンクの旋律を開けませんでした。', bad);
            assert.ok(box[2].length > 0, `${bad}: a reason`);
            await page.click('dialog[open] button');
            assert.equal(await page.evaluate(() => window.onkaiPage.share.opening), false);
            const after = await state(page);
            assert.deepEqual(after.slots, before.slots, bad);
            assert.deepEqual(after.options, before.options, bad);
            assert.equal(after.hash, '', bad);
        }
        assert.deepEqual(page.failures, []);
        await page.close();
    });

    test('offline after a first visit, a link still opens its melody', async () => {
        // A browser of its own: a fresh profile, whose worker stores the site.
        const own = await launchBrowser();
        try {
            const first = await openPage(siteUrl(), own);
            await first.waitForFunction(
                () => navigator.serviceWorker.getRegistration().then(
                    (r) => r?.active?.state === 'activated' && !r.installing),
                {timeout: 30000, polling: 50});
            await openText(first, melodyText(kOther, 'ryukyu', 'piano', 350));
            const fragment = await fragmentOf(first);
            await first.close();
            const page = await own.newPage();
            await page.setOfflineMode(true);
            await page.goto(`${siteUrl()}#${fragment}`);
            await page.waitForSelector('html[data-ready]', {timeout: kWait});
            assert.equal(await page.evaluate(() => window.onkaiPage.share.opening), true);
            const opened = await state(page);
            assert.deepEqual(opened.slots, kOther);
            assert.deepEqual(opened.options, {scale: 3, instrument: 0, quarterMs: 350});
            assert.equal(opened.hash, '');
        } finally {
            await own.close();
        }
    });
});
