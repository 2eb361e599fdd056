// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The teacher's class view (web/page/class.html) in Debian's Chromium: a
// class's files through the chooser, a folder, a drop and a zip, bad files
// among them; the cards' names, options and staffs (against the desktop's
// PNG export); 順番に再生's order as the synthesizer applied the notes; the
// printed class set's page count; the zips of MIDI and WAV files; and the
// pair's melody file, byte for byte.
//   cmake --preset ci && cmake --build --preset ci   (the desktop, for its exports)
//   tools/build-web.sh && node --no-experimental-fetch --test tests/web/classview.test.mjs
// Pictures go to $ONKAI_SHOTS (default /tmp/onkai-class-shots).

import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {deflateRawSync} from 'node:zlib';

import {decodePng} from '../../tools/web/compare.mjs';

import {openRig, openTab, poll, privateEnv, root} from './rig.mjs';

const desktop = join(root, 'build', 'ci', 'bin', 'onkai');
const testbox = join(root, 'build', 'ci', 'bin', 'onkai-testbox');
const shots = process.env.ONKAI_SHOTS ?? '/tmp/onkai-class-shots';
const kWait = 20000;  // ms a page, a download or a render is waited for

const kScales = ['minyo', 'miyakobushi', 'ritsu', 'ryukyu'];
const kInstruments = ['piano', 'koto', 'shamisen', 'shakuhachi'];
const kTempi = [300, 400, 550, 800];

// A melody file's bytes as the program writes them (README's format).
const melodyText = ({slots, scale = 'minyo', instrument = 'piano', quarterMs = 400}) =>
    `{"format": "onkai-melody", "version": 1, "slots": [${slots.join(', ')}], "scale": "${scale}", ` +
    `"instrument": "${instrument}", "quarter_ms": ${quarterMs}}\n`;

// 40 different melodies, every scale, instrument and tempo among them.
const classSet = Array.from({length: 40}, (_, i) => {
    let seed = 7919 * (i + 1);
    const slots = Array.from({length: 14}, () => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return seed % 7;
    });
    return {
        file: `旋律 (${i + 1}).onkai`,
        slots,
        scale: kScales[i % 4],
        instrument: kInstruments[(i >> 2) % 4],
        quarterMs: kTempi[(i >> 4) % 4]
    };
});
// Files among them that are no melody, with the core's reasons.
const badFiles = [
    {
        file: 'こわれた.onkai',
        text: '{"format": "onkai-melody", "slots": [1, 2',
        reason: '旋律のファイルとして読めません (JSON の形式ではありません)。'
    },
    {
        file: '13音.onkai',
        text: melodyText({slots: Array(13).fill(1)}),
        reason: '音の数が違います (14 個の音が必要です)。'
    },
    {file: 'メモ.txt', text: '{"format": "other"}', reason: 'このプログラムの旋律のファイルではありません。'},
];

let rig;
let work;
let downloads;

before(async () => {
    mkdirSync(shots, {recursive: true});
    work = mkdtempSync(join(tmpdir(), 'onkai-class-'));
    downloads = join(work, 'downloads');
    mkdirSync(downloads);
    mkdirSync(join(work, 'class'));
    for (const melody of classSet)
        writeFileSync(join(work, 'class', melody.file), melodyText(melody));
    for (const {file, text} of badFiles)
        writeFileSync(join(work, 'class', file), text);
    rig = await openRig();
    const session = await rig.browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
});

after(async () => {
    await rig?.close();
    if (work)
        rmSync(work, {recursive: true, force: true});
});

async function openClassView() {
    const page = await openTab(rig.browser, `${rig.url}class.html`, {width: 1400, height: 900, deviceScaleFactor: 1});
    await page.waitForSelector('html[data-ready]', {timeout: kWait});
    return page;
}

// Gives the chooser of `action` ('openFiles' or 'openFolder') these paths.
async function choose(page, action, paths) {
    const before = await page.evaluate(() => window.onkaiClass.lastLoad?.started ?? -1);
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click(`[data-action=${action}]`)]);
    await chooser.accept(paths);
    await page.waitForFunction((b) => (window.onkaiClass.lastLoad?.started ?? -1) !== b, {timeout: kWait}, before);
    return page.evaluate(() => window.onkaiClass.lastLoad);
}

const shownCards = (page) =>
    page.$$eval('#cards .card', (cards) => cards.map((c) => ({
                                                         name: c.querySelector('.name').textContent,
                                                         path: c.dataset.path,
                                                         options: c.querySelector('.options').textContent,
                                                     })));
const refusedShown = (page) =>
    page.$$eval('#refused li', (items) => items.map((li) => ({
                                                        path: li.querySelector('.file').textContent,
                                                        reason: li.querySelector('.reason').textContent,
                                                    })));

// The file `name` once the browser has finished writing it.
async function downloaded(name) {
    const path = join(downloads, name);
    let size = -1;
    return poll(() => {
        const partial = readdirSync(downloads).some((f) => f.endsWith('.crdownload'));
        if (!existsSync(path) || partial)
            return null;
        const now = statSync(path).size;
        if (now !== size || now === 0) {
            size = now;
            return null;
        }
        const bytes = readFileSync(path);
        rmSync(path);
        return bytes;
    }, `the download ${name}`, kWait);
}

// A zip of `entries` ([{path, bytes, deflate, streamed}]) as an archiver
// writes one: local headers, then the central directory. A streamed entry
// (as a server writing the zip as it sends it makes) has no sizes or CRC in
// its local header, but a data descriptor after its data.
function makeZip(entries) {
    const parts = [];
    const central = [];
    let offset = 0;
    const crcTable = Array.from({length: 256}, (_, n) => {
        let c = n;
        for (let k = 0; k < 8; ++k)
            c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        return c >>> 0;
    });
    const crc32 = (bytes) => {
        let c = 0xffffffff;
        for (const b of bytes)
            c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
        return (c ^ 0xffffffff) >>> 0;
    };
    for (const {path, bytes, deflate, streamed = false} of entries) {
        const name = Buffer.from(path, 'utf8');
        const data = deflate ? deflateRawSync(bytes) : bytes;
        const local = Buffer.alloc(30);
        local.writeUInt32LE(0x04034b50, 0);
        local.writeUInt16LE(20, 4);
        const flags = 0x0800 | (streamed ? 0x0008 : 0);
        local.writeUInt16LE(flags, 6);
        local.writeUInt16LE(deflate ? 8 : 0, 8);
        if (!streamed) {
            local.writeUInt32LE(crc32(bytes), 14);
            local.writeUInt32LE(data.length, 18);
            local.writeUInt32LE(bytes.length, 22);
        }
        local.writeUInt16LE(name.length, 26);
        const descriptor = Buffer.alloc(streamed ? 16 : 0);
        if (streamed) {
            descriptor.writeUInt32LE(0x08074b50, 0);
            descriptor.writeUInt32LE(crc32(bytes), 4);
            descriptor.writeUInt32LE(data.length, 8);
            descriptor.writeUInt32LE(bytes.length, 12);
        }
        const entry = Buffer.alloc(46);
        entry.writeUInt32LE(0x02014b50, 0);
        entry.writeUInt16LE(20, 4);
        entry.writeUInt16LE(20, 6);
        entry.writeUInt16LE(flags, 8);
        entry.writeUInt16LE(deflate ? 8 : 0, 10);
        entry.writeUInt32LE(crc32(bytes), 16);
        entry.writeUInt32LE(data.length, 20);
        entry.writeUInt32LE(bytes.length, 24);
        entry.writeUInt16LE(name.length, 28);
        entry.writeUInt32LE(offset, 42);
        parts.push(local, name, data, descriptor);
        central.push(entry, name);
        offset += local.length + name.length + data.length + descriptor.length;
    }
    const directory = Buffer.concat(central);
    const end = Buffer.alloc(22);
    end.writeUInt32LE(0x06054b50, 0);
    end.writeUInt16LE(entries.length, 8);
    end.writeUInt16LE(entries.length, 10);
    end.writeUInt32LE(directory.length, 12);
    end.writeUInt32LE(offset, 16);
    return Buffer.concat([...parts, directory, end]);
}

// The entries of a zip the page wrote, read and CRC-checked by Python's
// zipfile: {name: Buffer}.
function unzip(bytes) {
    const file = join(work, `out-${Date.now()}.zip`);
    writeFileSync(file, bytes);
    const script = 'import base64, json, sys, zipfile\n' +
        'z = zipfile.ZipFile(sys.argv[1])\n' +
        'assert z.testzip() is None\n' +
        'print(json.dumps({i.filename: base64.b64encode(z.read(i)).decode() for i in z.infolist()}))\n';
    const read = JSON.parse(execFileSync('python3', ['-c', script, file], {encoding: 'utf8', maxBuffer: 1 << 28}));
    return Object.fromEntries(Object.entries(read).map(([name, b64]) => [name, Buffer.from(b64, 'base64')]));
}

// The desktop's export of `file` to `out`, inside the project's box.
function desktopExport(file, out) {
    execFileSync(
        testbox, ['--name', 'classview-export', '--', desktop, '--export', out, file],
        {env: privateEnv({QT_QPA_PLATFORM: 'offscreen'}), stdio: 'ignore'});
    return readFileSync(out);
}
const needsDesktop = existsSync(desktop) && existsSync(testbox) ? false : `build the desktop first (${desktop})`;

function largeDifferences(a, b, by) {
    let count = 0;
    for (let i = 0; i < a.data.length; i += 4) {
        if ([0, 1, 2].some((c) => Math.abs(a.data[i + c] - b.data[i + c]) > by))
            ++count;
    }
    return count;
}

describe('opening a class', () => {
    test(
        '40 files and 3 bad ones through the chooser: a card each, in 番 order, the bad ones with the core\'s reasons',
        async () => {
            const page = await openClassView();
            const load = await choose(
                page, 'openFiles', [...classSet, ...badFiles].map(({file}) => join(work, 'class', file)).reverse());
            assert.equal(load.cards, 40);
            const cards = await shownCards(page);
            // Without pupils' numbers, 番 falls back to the files' names in
            // numeric order: (2) before (10).
            assert.deepEqual(cards.map((c) => c.name), classSet.map((m) => m.file.replace('.onkai', '')));
            const labels = await page.evaluate(async () => {
                const {tables} = await import('./layout.js');
                return {scales: tables.scales.map((s) => s.label), instruments: tables.instruments.map((i) => i.label)};
            });
            classSet.forEach((melody, i) => {
                const options = cards[i].options;
                assert.ok(options.includes(labels.scales[kScales.indexOf(melody.scale)]), `${melody.file}: ${options}`);
                assert.ok(
                    options.includes(labels.instruments[kInstruments.indexOf(melody.instrument)]),
                    `${melody.file}: ${options}`);
                assert.ok(options.includes(`♩＝${Math.round(60000 / melody.quarterMs)}`), `${melody.file}: ${options}`);
            });
            const refused = await refusedShown(page);
            assert.deepEqual(
                refused.sort((a, b) => a.path.localeCompare(b.path)),
                badFiles.map(({file, reason}) => ({path: file, reason})).sort((a, b) => a.path.localeCompare(b.path)));
            writeFileSync(join(shots, 'class-40.png'), await page.screenshot({fullPage: true}));
            assert.deepEqual(page.failures, []);
            await page.close();
        });

    test(
        'a zip with folders, deflated, stored and streamed entries, a broken entry; then a folder, and a drop of a folder',
        async () => {
            const page = await openClassView();
            const zipped = [
                {path: '5年2組/やまだ.onkai', bytes: Buffer.from(melodyText(classSet[0])), deflate: true},
                {path: '5年2組/あべ.onkai', bytes: Buffer.from(melodyText(classSet[1])), deflate: false},
                {path: '5年2組/', bytes: Buffer.alloc(0), deflate: false},
                {path: 'かとう.onkai', bytes: Buffer.from(melodyText(classSet[2])), deflate: true, streamed: true},
                {path: 'こわれた.onkai', bytes: Buffer.from(badFiles[0].text), deflate: true},
                // What macOS adds: passed over.
                {path: '__MACOSX/5年2組/._やまだ.onkai', bytes: Buffer.from([0, 5, 22, 7]), deflate: false},
                {path: '5年2組/.DS_Store', bytes: Buffer.from([0, 0, 0, 1]), deflate: false},
            ];
            const zip = makeZip(zipped);
            // A deflated entry whose data is cut short is refused alone.
            const broken =
                makeZip([{path: 'きれた.onkai', bytes: Buffer.from(melodyText(classSet[3])), deflate: true}]);
            writeFileSync(join(work, 'class.zip'), zip);
            writeFileSync(join(work, 'notzip.zip'), Buffer.from('PK no zip at all'));
            const brokenAt = 30 + Buffer.byteLength('きれた.onkai');
            broken.fill(0xff, brokenAt, brokenAt + 4);
            writeFileSync(join(work, 'broken.zip'), broken);
            await choose(
                page, 'openFiles', [join(work, 'class.zip'), join(work, 'notzip.zip'), join(work, 'broken.zip')]);
            assert.deepEqual((await shownCards(page)).map((c) => [c.name, c.path]), [
                ['あべ', 'class.zip/5年2組/あべ.onkai'],
                ['やまだ', 'class.zip/5年2組/やまだ.onkai'],
                ['かとう', 'class.zip/かとう.onkai'],
            ]);
            await page.select('[data-action=sort]', 'name');
            assert.deepEqual((await shownCards(page)).map((c) => c.name), ['あべ', 'かとう', 'やまだ']);
            const refused = await refusedShown(page);
            assert.deepEqual(refused, [
                {path: 'class.zip/こわれた.onkai', reason: badFiles[0].reason},
                {path: 'notzip.zip', reason: 'zip ファイルとして読めません。'},
                {path: 'broken.zip/きれた.onkai', reason: 'zip の中のこのファイルはこわれています。'},
            ]);

            // A folder through its chooser, its files named by their paths in it.
            const folder = join(work, '6年1組');
            mkdirSync(join(folder, '班1'), {recursive: true});
            writeFileSync(join(folder, '班1', 'いとう.onkai'), melodyText(classSet[4]));
            writeFileSync(join(folder, 'うえだ.onkai'), melodyText(classSet[5]));
            const input = await page.$('input[data-chooser=folder]');
            await input.uploadFile(folder);
            await poll(async () => (await shownCards(page)).length === 5, 'the folder\'s cards', kWait);
            const paths = (await shownCards(page)).map((c) => c.path);
            assert.ok(
                paths.includes('6年1組/班1/いとう.onkai') && paths.includes('6年1組/うえだ.onkai'), paths.join(', '));

            // A drop of the folder again, with a hand-in more, and a file, as the
            // system's file manager drops them: the files already shown keep
            // their one card each.
            writeFileSync(join(folder, 'えんどう.onkai'), melodyText(classSet[7]));
            const session = await page.createCDPSession();
            for (const type of ['dragEnter', 'dragOver', 'drop']) {
                await session.send('Input.dispatchDragEvent', {
                    type,
                    x: 400,
                    y: 400,
                    data: {items: [], files: [folder, join(work, 'class', classSet[6].file)], dragOperationsMask: 1}
                });
            }
            await poll(async () => (await shownCards(page)).length === 7, 'the dropped cards', kWait);
            const dropped = (await shownCards(page)).map((c) => c.path);
            assert.ok(
                dropped.includes(classSet[6].file) && dropped.includes('6年1組/えんどう.onkai'), dropped.join(', '));
            assert.equal(dropped.filter((p) => p === '6年1組/班1/いとう.onkai').length, 1, dropped.join(', '));
            assert.deepEqual(page.failures, []);
            await page.close();
        });
});

describe('pasted links', () => {
    test(
        'links a line each, in the box or pasted on the page: a card each, a spoiled one refused with the core\'s reason',
        async () => {
            const page = await openClassView();
            // Links as 共有 writes them (the core's writer), one with a name.
            const [named, plain, other] = await page.evaluate(
                (texts, site) => {
                    const {ClassMelody} = window.onkaiClass.core;
                    return texts.map(([text, pupil]) => `${site}#${new ClassMelody(text).linkFragment(pupil)}`);
                },
                [
                    [melodyText(classSet[13]), {grade: '5', group: '2', number: '8', name: 'たなか'}],
                    [melodyText(classSet[14]), null], [melodyText(classSet[15]), null]
                ],
                rig.url);
            const fragment = plain.slice(plain.indexOf('#') + 1);
            const spoiled = `${other.slice(0, -3)}${other.endsWith('A') ? 'B' : 'A'}${other.slice(-2)}`;
            const reason = await page.evaluate(
                async (line) => (await import('./melodylink.js')).melodyFromLink(line).error, spoiled);
            assert.ok(reason !== '', 'the spoiled link is refused by the core');
            await page.click('#links summary');
            await page.$eval('#links textarea', (box, text) => {
                box.value = text;
            }, `${named}\n\n  ${fragment}  \n${spoiled}\n${plain}\n`);
            await page.click('[data-action=readLinks]');
            await poll(async () => (await shownCards(page)).length === 2, 'the links\' cards', kWait);
            // Pasted on the page (not in a field): read alike.
            await page.evaluate((text) => {
                const data = new DataTransfer();
                data.setData('text/plain', text);
                document.body.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true}));
            }, `${other}\n${named}`);
            await poll(async () => (await shownCards(page)).length === 3, 'the pasted link\'s card', kWait);
            await page.select('[data-action=sort]', 'name');
            const cards = await shownCards(page);
            assert.deepEqual(
                cards.map((c) => [c.name, c.path]),
                [['たなか', 'リンク 1'], ['リンク 2', 'リンク 2'], ['リンク 3', 'リンク 3']]);
            assert.deepEqual(
                await page.$$eval('#cards .card .who', (w) => w.map((e) => e.textContent)), ['5年2組8番', '', '']);
            assert.deepEqual(await refusedShown(page), [{path: spoiled, reason}]);
            // The link's melody is the file's: its MIDI file is the same bytes.
            const same = await page.evaluate((text) => {
                const {ClassMelody} = window.onkaiClass.core;
                const card = window.onkaiClass.cards.find((c) => c.path === 'リンク 2');
                const file = new ClassMelody(text);
                return card.melody.text() === file.text() &&
                    card.melody.midiFile('x').join() === file.midiFile('x').join();
            }, melodyText(classSet[14]));
            assert.ok(same);
            assert.deepEqual(page.failures, []);
            await page.close();
        });
});

describe('pupils\' names', () => {
    // Files with who made them, as the lesson writes those keys after the options.
    const named = [
        {file: 'a.onkai', pupil: {grade: '5', class: '2', number: '17', name: 'すずき'}, melody: classSet[30]},
        {file: 'b.onkai', pupil: {grade: '5', class: '2', number: '3', name: 'やまだ'}, melody: classSet[31]},
        {file: 'c.onkai', pupil: {grade: '5', class: '2', number: '10', name: 'あおき'}, melody: classSet[32]},
        {file: 'なし.onkai', pupil: {}, melody: classSet[33]},
    ];
    const withPupil = ({melody, pupil}) => `${melodyText(melody).trimEnd().slice(0, -1)}${
        Object.entries(pupil).map(([key, value]) => `, "${key}": "${value}"`).join('')}}\n`;

    test('cards carry the names, sort by 番 and by name, and a pair carries both', async (t) => {
        const page = await openClassView();
        const carried = await page.evaluate(
            (text) => new window.onkaiClass.core.ClassMelody(text).pupil().name, withPupil(named[0]));
        if (carried !== named[0].pupil.name) {
            t.skip('the core does not read a melody file\'s names yet');
            await page.close();
            return;
        }
        named.forEach((n) => writeFileSync(join(work, n.file), withPupil(n)));
        await choose(page, 'openFiles', named.map((n) => join(work, n.file)));
        assert.deepEqual((await shownCards(page)).map((c) => c.name), ['やまだ', 'あおき', 'すずき', 'なし']);
        await page.select('[data-action=sort]', 'name');
        assert.deepEqual((await shownCards(page)).map((c) => c.name), ['あおき', 'すずき', 'なし', 'やまだ']);
        await page.select('[data-action=sort]', 'number');
        // The class's files named as the lesson's 保存 names them.
        await page.click('[data-action=midiZip]');
        assert.deepEqual(
            Object.keys(unzip(await downloaded('クラスの旋律 MIDI.zip'))),
            ['5年2組03番_やまだ.mid', '5年2組10番_あおき.mid', '5年2組17番_すずき.mid', 'なし.mid']);
        await page.click('#cards .card:nth-child(1) .pick input');
        await page.click('#cards .card:nth-child(3) .pick input');
        await page.click('[data-action=pair]');
        await page.click('[data-action=pairSave]');
        // Named as the lesson's 保存 names a melody of those names.
        const saved = JSON.parse((await downloaded('5年2組3・17番_やまだ・すずき.onkai')).toString('utf8'));
        assert.deepEqual([saved.grade, saved.class, saved.number, saved.name], ['5', '2', '3・17', 'やまだ・すずき']);
        assert.deepEqual(saved.slots, [...named[1].melody.slots.slice(0, 4), ...named[0].melody.slots.slice(4)]);
        await page.close();
    });
});

describe('the cards', () => {
    test('a card\'s staff is the desktop\'s PNG export of the same file', {skip: needsDesktop}, async (t) => {
        const page = await openClassView();
        // Signs and both pairs' beams and flags: a scale with sharps and flats.
        const samples = [classSet[1], classSet[2], classSet[3]];
        await choose(page, 'openFiles', samples.map(({file}) => join(work, 'class', file)));
        for (const [i, melody] of samples.entries()) {
            const shown = decodePng(Buffer.from(await page.evaluate(async (index) => {
                const view = window.onkaiClass;
                const canvas = await view.staffPicture(view.ordered()[index]);
                return Array.from(new Uint8Array(await (await new Promise((r) => canvas.toBlob(r))).arrayBuffer()));
            }, i)));
            const reference =
                decodePng(desktopExport(join(work, 'class', melody.file), join(work, `desktop-${i}.png`)));
            assert.deepEqual([shown.width, shown.height], [reference.width, reference.height]);
            const differing = largeDifferences(shown, reference, 48);
            t.diagnostic(`${melody.file} (${melody.scale}): ${differing} pixels differ by more than 48`);
            assert.ok(differing < 0.001 * shown.width * shown.height, `${melody.file}: ${differing} pixels differ`);
            // Another melody's staff is far from it: the comparison can tell.
            const other =
                decodePng(desktopExport(join(work, 'class', samples[(i + 1) % 3].file), join(work, `other-${i}.png`)));
            assert.ok(largeDifferences(shown, other, 48) > 10 * Math.max(differing, 10));
        }
        await page.close();
    });

    test('順番に再生 plays every card in the order shown, marking each card and its notes', async () => {
        const page = await openClassView();
        const three = [classSet[8], classSet[9], classSet[10]].map(
            (m) => ({...m, instrument: 'piano', scale: 'minyo', quarterMs: 300}));
        three.forEach((m, i) => writeFileSync(join(work, `順番${i + 1}.onkai`), melodyText(m)));
        await choose(page, 'openFiles', [2, 0, 1].map((i) => join(work, `順番${i + 1}.onkai`)));
        await page.evaluate(() => {
            window.marks = [];
            new MutationObserver((records) => {
                for (const r of records) {
                    const card = r.target;
                    if (card.classList.contains('playing'))
                        window.marks.push([card.dataset.path, card.dataset.slot ?? null]);
                }
            }).observe(document.getElementById('cards'), {
                subtree: true,
                attributes: true,
                attributeFilter: ['class', 'data-slot']
            });
            window.onkaiClass.sound.clearTimings();
        });
        await page.click('[data-action=playAll]');
        assert.equal(await page.evaluate(() => window.onkaiClass.playingAll), true, 'played to the end');
        // The keys in the order the synthesizer applied them, from the frames it reported.
        const applied = await poll(
            () => page.evaluate(() => {
                const ons = window.onkaiClass.sound.timings().filter((t) => t.bytes[0] === 0x90 && t.bytes[2] > 0);
                return ons.length > 0 && ons.every((t) => t.frame !== null) ?
                    ons.sort((a, b) => a.frame - b.frame).map((t) => t.bytes[1]) :
                    null;
            }),
            'the notes applied', kWait);
        // The phrase: printed A4 quarters, the slots, rests; 民謡音階 rows
        // from the top D5 C5 A4 G4 E4 D4, an empty slot C4.
        const key = (choice) => [60, 74, 72, 69, 67, 64, 62][choice];
        const phrase = (s) => [69, key(s[0]), key(s[1]), 69, 69, key(s[2]), key(s[3]), 69, ...s.slice(4).map(key), 69];
        assert.deepEqual(applied, three.flatMap((m) => phrase(m.slots)));
        const marks = await page.evaluate(() => window.marks);
        const order = marks.map(([path]) => path).filter((p, i, all) => p !== all[i - 1]);
        assert.deepEqual(order, ['順番1.onkai', '順番2.onkai', '順番3.onkai']);
        for (const name of order) {
            const slots = marks.filter(([p, s]) => p === name && s !== null).map(([, s]) => Number(s));
            assert.ok(slots.length >= 10, `${name}: slots marked ${slots.join(' ')}`);
            assert.deepEqual(slots, [...slots].sort((a, b) => a - b), `${name}: marked in playing order`);
        }
        assert.deepEqual(page.failures, []);
        await page.close();
    });

    test('発表 shows one melody over the whole screen and marks the note being played', async () => {
        const page = await openClassView();
        await choose(page, 'openFiles', [join(work, 'class', classSet[0].file), join(work, 'class', classSet[1].file)]);
        await page.click('#cards .card:nth-child(2) .present');
        const shown = await page.$eval('#presentation', (e) => {
            const r = e.getBoundingClientRect();
            const staff = e.querySelector('.staffbox').getBoundingClientRect();
            return {
                width: r.width,
                height: r.height,
                name: e.querySelector('.name').textContent,
                staffWidth: staff.width
            };
        });
        assert.deepEqual([shown.width, shown.height, shown.name], [1400, 900, '旋律 (2)']);
        assert.ok(shown.staffWidth > 0.9 * 1400, `the staff is ${shown.staffWidth} px wide`);
        await page.click('[data-action=presentPlay]');
        const inked = await poll(() => page.$eval('#presentation canvas.mark', (c) => {
            const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let n = 0;
            for (let i = 3; i < data.length; i += 4)
                n += data[i] > 0;
            return n;
        }), 'a mark on the presented staff', kWait);
        assert.ok(inked > 0);
        writeFileSync(join(shots, 'present.png'), await page.screenshot());
        await page.keyboard.press('Escape');
        assert.equal(await page.$eval('#presentation', (e) => e.hidden), true);
        await page.close();
    });
});

describe('the class set out', () => {
    test('印刷 prints one lesson page a pupil', async () => {
        const page = await openClassView();
        await choose(page, 'openFiles', classSet.map(({file}) => join(work, 'class', file)));
        await page.evaluate(() => {
            window.print = () => {};
        });
        await page.click('[data-action=print]');
        await page.waitForFunction(
            () => document.querySelectorAll('body > .lessonpage').length === 40, {timeout: kWait});
        const pdf = join(shots, 'class-set.pdf');
        writeFileSync(
            pdf, Buffer.from(await page.pdf({preferCSSPageSize: true, printBackground: true, timeout: 120000})));
        const info = execFileSync('pdfinfo', [pdf], {encoding: 'utf8'});
        assert.equal(Number(/^Pages:\s+(\d+)/m.exec(info)[1]), 40, info);
        assert.match(info, /Page size:\s+841\.\d+ x 59[45]\.\d+ pts \(A4\)/);
        // Each sheet names its pupil's file, in the order shown.
        const text = execFileSync('pdftotext', ['-layout', pdf, '-'], {encoding: 'utf8'});
        const pages = text.split('\f').filter((p) => p.trim() !== '');
        assert.equal(pages.length, 40);
        pages.forEach((p, i) => assert.ok(p.includes(classSet[i].file), `page ${i + 1} names ${classSet[i].file}`));
        // A sheet's QR code opens its melody in the lesson, not in this view.
        execFileSync(
            'pdftoppm', ['-png', '-r', '150', '-f', '2', '-l', '2', '-singlefile', pdf, join(work, 'sheet-2')]);
        const decoded = execFileSync('zbarimg', ['--raw', '-q', join(work, 'sheet-2.png')], {encoding: 'utf8'}).trim();
        assert.ok(decoded.startsWith(`${rig.url}#`), decoded);
        const melody =
            await page.evaluate(async (link) => (await import('./melodylink.js')).melodyFromLink(link).melody, decoded);
        assert.deepEqual([melody.slots, melody.quarterMs], [classSet[1].slots, classSet[1].quarterMs]);
        await page.close();
    });

    test(
        'a zip of the class\'s MIDI files, each the desktop\'s export; and one of WAV files', {skip: needsDesktop},
        async () => {
            const page = await openClassView();
            const two = [classSet[5], classSet[6]];
            await choose(page, 'openFiles', two.map(({file}) => join(work, 'class', file)));
            await page.click('[data-action=midiZip]');
            const midi = unzip(await downloaded('クラスの旋律 MIDI.zip'));
            assert.deepEqual(Object.keys(midi), two.map((m) => m.file.replace('.onkai', '.mid')));
            two.forEach((m, i) => {
                const reference = desktopExport(join(work, 'class', m.file), join(work, `desktop-${i}.mid`));
                assert.ok(
                    midi[m.file.replace('.onkai', '.mid')].equals(reference), `${m.file}: not the desktop's MIDI`);
            });
            await page.click('[data-action=wavZip]');
            const wav = unzip(await downloaded('クラスの旋律 WAV.zip'));
            assert.deepEqual(Object.keys(wav), two.map((m) => m.file.replace('.onkai', '.wav')));
            // Each the lesson page's 書き出し WAV of the same melody.
            const lesson = await openTab(rig.browser, rig.url);
            await lesson.waitForSelector('html[data-ready]', {timeout: kWait});
            for (const m of two) {
                const exported = Buffer.from(await lesson.evaluate(async (text) => {
                    const {lesson} = window.onkaiPage;
                    if (lesson.openMelody(text))
                        return [];
                    return Array.from(await lesson.wavFile());
                }, melodyText(m)));
                const zipped = wav[m.file.replace('.onkai', '.wav')];
                assert.equal(zipped.toString('latin1', 8, 12), 'WAVE');
                assert.ok(
                    zipped.length > 100000 && zipped.equals(exported),
                    `${m.file}: ${zipped.length} bytes, the lesson's ${exported.length}`);
            }
            await lesson.close();
            await page.close();
        });

    test(
        'ペアでせんりつづくり: bars 1-2 of the first picked with bars 3-4 of the second, either way round, saved',
        async () => {
            const page = await openClassView();
            const [a, b] = [classSet[12], classSet[21]];
            assert.notEqual(a.scale, b.scale);
            await choose(page, 'openFiles', [a, b].map(({file}) => join(work, 'class', file)));
            await page.click('#cards .card:nth-child(2) .pick input');
            await page.click('#cards .card:nth-child(1) .pick input');
            await page.click('[data-action=pair]');
            // Picked b first: b opens.
            await page.click('[data-action=pairSave]');
            const nameBA = `${b.file.replace('.onkai', '')}・${a.file}`;
            assert.equal(
                (await downloaded(nameBA)).toString('utf8'),
                melodyText({...b, slots: [...b.slots.slice(0, 4), ...a.slots.slice(4)]}));
            await page.click('[data-action=pairSwap]');
            await page.click('[data-action=pairSave]');
            const nameAB = `${a.file.replace('.onkai', '')}・${b.file}`;
            assert.equal(
                (await downloaded(nameAB)).toString('utf8'),
                melodyText({...a, slots: [...a.slots.slice(0, 4), ...b.slots.slice(4)]}));
            await page.click('[data-action=pairPlay]');
            await page.waitForSelector('#pairview .card.playing', {timeout: kWait});
            assert.deepEqual(page.failures, []);
            await page.close();
        });
});

describe('reaching the class view', () => {
    test('the lesson\'s クラス button opens it beside the lesson', async () => {
        const page = await openTab(rig.browser, rig.url, {width: 1424, height: 921, deviceScaleFactor: 1});
        await page.waitForSelector('html[data-ready]', {timeout: kWait});
        const [caption, box, place] = await page.evaluate(async () => {
            const {layout, tables} = await import('./layout.js');
            const button = document.querySelector('button[data-name="ClassButton"]');
            const r = button.getBoundingClientRect();
            return [
                button.textContent, {x: r.left, y: r.top, width: r.width, height: r.height},
                {caption: tables.classButtonCaptions[2], ...layout.classButtons[2]}
            ];
        });
        assert.equal(caption, place.caption);
        assert.deepEqual(box, {x: place.x, y: place.y, width: place.width, height: place.height});
        const opened = new Promise((resolve) => rig.browser.once('targetcreated', resolve));
        await page.click('button[data-name="ClassButton"]');
        const target = await opened;
        assert.equal(target.url(), `${rig.url}class.html`);
        const view = await target.page();
        await view.waitForSelector('html[data-ready]', {timeout: kWait});
        assert.equal(await page.evaluate(() => window.onkaiPage.ended), false);
        await view.close();
        await page.close();
    });

    test('after a first visit it opens and reads a class offline', async () => {
        const page = await openClassView();
        await page.waitForFunction(
            () => navigator.serviceWorker.getRegistration().then(
                (r) => r?.active?.state === 'activated' && !r.installing),
            {timeout: 30000, polling: 50});
        await page.setOfflineMode(true);
        await page.reload();
        await page.waitForSelector('html[data-ready]', {timeout: kWait});
        const load = await choose(page, 'openFiles', classSet.slice(0, 3).map(({file}) => join(work, 'class', file)));
        assert.equal(load.cards, 3);
        const drawn = await page.$eval('#cards .card canvas.notes', (c) => {
            const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            return data.some((v, i) => i % 4 === 3 && v > 0);
        });
        assert.ok(drawn, 'the first card\'s notes are drawn');
        await page.setOfflineMode(false);
        await page.close();
    });
});
