// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The web page in Debian's Chromium, served from a sub-path by serve.mjs:
// its look at the design size against the desktop's own window, the fit in
// pupils' viewports, the grid's accessible names, the input, and the staff
// canvas against the desktop's drawing of the same calls.
//   tools/build-web.sh && tools/web/compare-desktop.sh && node --test tests/web/
// Screenshots go to $ONKAI_SHOTS (default /tmp/onkai-page-shots).

import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, utimesSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';
import {brotliDecompressSync, gunzipSync, gzipSync} from 'node:zlib';

import {boundsOf, comparePixels, countIn, decodePng, diffImage, encodePng, pixel} from '../../tools/web/compare.mjs';
import {startServer} from '../../tools/web/serve.mjs';

import {kPrefix, openRig, openTab, root, site} from './rig.mjs';

const reference = join(root, 'build', 'web-reference');
const shots = process.env.ONKAI_SHOTS ?? '/tmp/onkai-page-shots';
const kDesign = {
    width: 1424,
    height: 921
};

let rig;
let address;

before(async () => {
    mkdirSync(shots, {recursive: true});
    rig = await openRig();
    ({address} = rig);
});

after(async () => {
    await rig?.close();
});

// A page of the site at a viewport; failed requests and script errors are
// collected in page.failures.
async function openPage({width = kDesign.width, height = kDesign.height, ratio = 1, touch = false} = {}) {
    const page = await openTab(
        rig.browser, rig.url, {width, height, deviceScaleFactor: ratio, hasTouch: touch, isMobile: touch});
    await page.waitForSelector('html[data-ready]', {timeout: 15000});
    return page;
}

// Replays the core's DrawScore calls as recorded by pagestaffcalls
// ([method, ...args], colours [r, g, b, a]) on the page's staff canvas, as
// the bindings make them (setFillColor takes the four channels).
function replayOnStaff(recorded) {
    const staff = window.onkaiPage.form.staff;
    for (const [method, ...args] of recorded) {
        if (method === 'setFillColor')
            staff.setFillColor(...args[0]);
        else
            staff[method](...args);
    }
}

async function screenshot(page, name, clip) {
    const bytes = await page.screenshot({clip, captureBeyondViewport: false});
    writeFileSync(join(shots, `${name}.png`), bytes);
    return decodePng(Buffer.from(bytes));
}

// Boxes of every piece of text on the page, in CSS pixels, grown by `margin`.
function textBoxes(page, margin) {
    return page.evaluate(
        (m) => [...document.querySelectorAll('.label, .caption, .line, .selectorcaption, .statusline')]
                   .filter((e) => e.textContent.trim() !== '')
                   .map((e) => {
                       // The text's own line box, not its element's (which may be as
                       // wide as its button).
                       const range = document.createRange();
                       range.selectNodeContents(e);
                       const r = range.getBoundingClientRect();
                       return {
                           x: Math.floor(r.left) - m,
                           y: Math.floor(r.top) - m,
                           width: Math.ceil(r.width) + 2 * m,
                           height: Math.ceil(r.height) + 2 * m,
                           text: e.textContent,
                           webOnly: Boolean(e.closest('[data-web-only]'))
                       };
                   }),
        margin);
}

function clipTo(rect, {width, height}) {
    const x = Math.max(0, rect.x);
    const y = Math.max(0, rect.y);
    return {x, y, width: Math.min(width, rect.x + rect.width) - x, height: Math.min(height, rect.y + rect.height) - y};
}

// Pixels of the area `rect` of `a` inked where the same pixel of `b` (its
// area starting at `bAt`) is not, or the other way round. Ink is a colour far
// (more than a quarter of the range in a channel) from the area's corner.
function inkMismatch(a, rect, b, bAt) {
    const far = (p, q) => p.some((v, i) => Math.abs(v - q[i]) > 64);
    const aBack = pixel(a, rect.x, rect.y);
    const bBack = pixel(b, bAt.x, bAt.y);
    let mismatch = 0;
    for (let y = 0; y < rect.height; ++y) {
        for (let x = 0; x < rect.width; ++x) {
            const inkA = far(pixel(a, rect.x + x, rect.y + y), aBack);
            const inkB = far(pixel(b, bAt.x + x, bAt.y + y), bBack);
            mismatch += inkA !== inkB ? 1 : 0;
        }
    }
    return mismatch;
}

describe('the static server', () => {
    test('serves the site at its root and under the sub-path, and nothing outside it', async () => {
        const {request} = await import('node:http');
        // Raw paths: fetch() would tidy the dots away before sending.
        const get = (path) => new Promise((resolve, reject) => {
            const url = new URL(address);
            request({host: url.hostname, port: url.port, path}, (response) => {
                response.resume();
                response.on('end', () => resolve({
                                       status: response.statusCode,
                                       type: response.headers['content-type'],
                                       location: response.headers.location
                                   }));
            }).on('error', reject).end();
        });
        const cases = [
            ['/', 200, 'text/html; charset=utf-8'],
            [kPrefix, 200, 'text/html; charset=utf-8'],
            [`${kPrefix}layout.js`, 200, 'text/javascript; charset=utf-8'],
            [`${kPrefix}fonts/gothic.woff2`, 200, 'font/woff2'],
            [`${kPrefix}pictures/builtin/row0@2x.jpg`, 200, 'image/jpeg'],
            [`${kPrefix}no-such-file.js`, 404],
            ['/%2e%2e/%2e%2e/tools/web/serve.mjs', 404],
            [`${kPrefix}..%2f..%2fpackage.json`, 404],
        ];
        for (const [path, status, type] of cases) {
            const answer = await get(path);
            assert.equal(answer.status, status, path);
            if (type)
                assert.equal(answer.type, type, path);
        }
        const bare = await get(kPrefix.slice(0, -1));
        assert.deepEqual([bare.status, bare.location], [301, kPrefix]);
    });

    test(
        'sends a file\'s precompressed copy where the request asks for it, decoding to the build\'s bytes',
        async () => {
            const {request} = await import('node:http');
            const get = (origin, path, acceptEncoding) => new Promise((resolve, reject) => {
                const url = new URL(origin);
                const headers = acceptEncoding === undefined ? {} : {'Accept-Encoding': acceptEncoding};
                request({host: url.hostname, port: url.port, path, headers}, (response) => {
                    const chunks = [];
                    response.on('data', (chunk) => chunks.push(chunk));
                    response.on('end', () => {
                        const raw = Buffer.concat(chunks);
                        const coding = response.headers['content-encoding'] ?? null;
                        const body = coding === 'br' ? brotliDecompressSync(raw) :
                            coding === 'gzip'        ? gunzipSync(raw) :
                                                       raw;
                        resolve({
                            coding,
                            vary: response.headers.vary ?? null,
                            length: Number(response.headers['content-length']),
                            raw: raw.length,
                            body
                        });
                    });
                }).on('error', reject).end();
            });
            const listed = new Map(readFileSync(join(site, 'files.sha256'), 'utf8')
                                       .trim()
                                       .split('\n')
                                       .map((line) => line.split(/ +/).reverse()));
            const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
            const chromium = 'gzip, deflate, br, zstd';
            const cases = [
                // path, Accept-Encoding, the coding sent, Vary sent
                ['onkai.sf2', chromium, 'br', true],
                ['main.js', chromium, 'br', true],
                ['core/onkai-core.wasm', 'gzip, deflate', 'gzip', true],
                ['audio/libfluidsynth-2.4.6.js', 'br;q=0, gzip;q=0.8', 'gzip', true],
                ['layout.js', undefined, null, true],
                ['index.html', 'identity', null, true],
                ['pictures/builtin/row0@2x.jpg', chromium, null, false],
                ['fonts/gothic.woff2', chromium, null, false],
            ];
            for (const [path, accept, coding, vary] of cases) {
                const answer = await get(address, `${kPrefix}${path}`, accept);
                const what = `${path} for ${accept}`;
                assert.equal(answer.coding, coding, what);
                assert.equal(answer.vary, vary ? 'Accept-Encoding' : null, what);
                assert.equal(answer.length, answer.raw, what);
                assert.equal(sha256(answer.body), listed.get(path), what);
                if (coding)
                    assert.ok(
                        answer.raw < 0.95 * answer.body.length,
                        `${what}: ${answer.raw} bytes for ${answer.body.length}`);
            }
            // A copy older than its file (the file changed after the build) is not sent.
            const dir = mkdtempSync(join(tmpdir(), 'onkai-stale-'));
            const {server, address: staleAddress} = await startServer({port: 0, dir});
            try {
                writeFileSync(join(dir, 'a.js'), 'export const a = 1;\n'.repeat(50));
                writeFileSync(join(dir, 'a.js.gz'), gzipSync('export const a = 0;\n'.repeat(50)));
                utimesSync(join(dir, 'a.js.gz'), new Date(1e12), new Date(1e12));
                const stale = await get(staleAddress, '/a.js', 'gzip');
                assert.deepEqual([stale.coding, stale.body.toString()], [null, 'export const a = 1;\n'.repeat(50)]);
                utimesSync(join(dir, 'a.js.gz'), new Date(), new Date(Date.now() + 10000));
                const fresh = await get(staleAddress, '/a.js', 'gzip');
                assert.deepEqual([fresh.coding, fresh.body.toString()], ['gzip', 'export const a = 0;\n'.repeat(50)]);
            } finally {
                await new Promise((resolve) => server.close(resolve));
                rmSync(dir, {recursive: true, force: true});
            }
        });
});

describe('at the design size', () => {
    test('the page shows the desktop window pixel for pixel outside text', async (t) => {
        const desktopPath = join(reference, 'desktop.png');
        if (!existsSync(desktopPath)) {
            t.skip('no desktop reference: run tools/web/compare-desktop.sh');
            return;
        }
        const desktop = decodePng(readFileSync(desktopPath));
        assert.deepEqual({width: desktop.width, height: desktop.height}, kDesign);
        const page = await openPage();
        const web = await screenshot(page, 'web-1424x921');
        const layout = await page.evaluate(async () => (await import('./layout.js')).layout);
        const boxes = await textBoxes(page, 2);
        const extras = layout.extrasArea;
        await page.close();

        const result = comparePixels(desktop, {x: 0, y: 0}, web, {x: 0, y: 0}, kDesign);
        writeFileSync(join(shots, 'diff-1424x921.png'), encodePng(diffImage(desktop, {x: 0, y: 0}, result)));
        // Everything but text and the added controls' own look must match
        // exactly: mask them out and count what is left.
        const masked = {...result, mask: Uint8Array.from(result.mask)};
        const clear = (r) => {
            for (let y = r.y; y < r.y + r.height; ++y)
                masked.mask.fill(0, y * kDesign.width + r.x, y * kDesign.width + r.x + r.width);
        };
        // Each piece of text against itself moved a pixel up, down, left and
        // right: in place its ink (pixels far from the box's background)
        // differs least from the desktop's.
        const textDiffs = boxes.map((b) => {
            const r = clipTo({x: b.x + 1, y: b.y + 1, width: b.width - 2, height: b.height - 2}, kDesign);
            const differing = countIn(result, r);
            const misplaced = (dx, dy) => inkMismatch(desktop, r, web, {x: r.x + dx, y: r.y + dy});
            const inPlace = misplaced(0, 0);
            const moved = [[0, -1], [0, 1], [-1, 0], [1, 0]].map(([dx, dy]) => misplaced(dx, dy));
            return {text: b.text, rect: r, differing, inPlace, moved, webOnly: b.webOnly};
        });
        for (const b of boxes)
            clear(clipTo(b, kDesign));
        const extrasDiffering = countIn(masked, extras);
        clear(extras);
        const elsewhere = masked.mask.reduce((n, v) => n + v, 0);
        const table = textDiffs.map(
            (d) => `${JSON.stringify(d.text.trim())} at ${d.rect.x},${d.rect.y}: ` +
                `${d.differing} of ${d.rect.width}x${d.rect.height} differ; ink apart ${d.inPlace}, ` +
                `a pixel off ${d.moved.join(', ')}`);
        t.diagnostic(
            `differing pixels: ${result.count} in all; outside text and the added controls ${elsewhere}; ` +
            `in the added controls' area ${extrasDiffering} of ${extras.width * extras.height}`);
        for (const line of table)
            t.diagnostic(line);
        assert.equal(elsewhere, 0, 'pixels differ outside text and the added controls (see diff-1424x921.png)');
        // Text: FreeType with slight hinting on the desktop, Skia unhinted
        // here, so glyph edges differ; but each line stands where the
        // desktop's does, to the pixel.
        for (const d of textDiffs.filter((d) => !d.webOnly)) {
            assert.ok(
                d.inPlace < Math.min(...d.moved),
                `${JSON.stringify(d.text)}: ink apart ${d.inPlace} in place, ${d.moved} a pixel off`);
        }
    });

    test('the pictures decode to the desktop\'s pixels', async (t) => {
        const desktopPath = join(reference, 'desktop.png');
        if (!existsSync(desktopPath)) {
            t.skip('no desktop reference: run tools/web/compare-desktop.sh');
            return;
        }
        const desktop = decodePng(readFileSync(desktopPath));
        const page = await openPage();
        const web = await screenshot(page, 'web-pictures');
        const layout = await page.evaluate(async () => (await import('./layout.js')).layout);
        await page.close();
        const border = layout.picture1Border;
        const inside = (g) => ({x: g.x + 2, y: g.y + 2, width: g.width - 4, height: g.height - 4});
        const pictures = [
            ['Command2', inside(layout.command2.geometry)],
            ['Command3', inside(layout.command3.geometry)],
            [
                'Picture1', {
                    x: layout.picture1.x + border,
                    y: layout.picture1.y + border,
                    width: layout.picture1.width - 2 * border,
                    height: layout.picture1.height - 2 * border
                }
            ],
            // A whole grid column of 66 px (slot 4) shows each row picture whole.
            [
                'slot 5', inside({
                    x: layout.slotX[4],
                    y: layout.rowY[0],
                    width: layout.slotWidth[4],
                    height: layout.rowY[5] + layout.rowHeight - layout.rowY[0]
                })
            ],
        ];
        for (const [name, r] of pictures) {
            const differing = comparePixels(desktop, r, web, r, r).count;
            assert.equal(differing, 0, `${name}: ${differing} pixels differ`);
        }
    });
});

describe('the file buttons', () => {
    // How far a channel of a face pixel may stand from the desktop's: the
    // style's gradient is drawn by Qt's painter there and by Blink here.
    const kFaceTolerance = 4;
    test('開く 保存 書き出し 印刷 wear the desktop\'s cyan and pink faces', async (t) => {
        const desktopPath = join(reference, 'desktop.png');
        if (!existsSync(desktopPath)) {
            t.skip('no desktop reference: run tools/web/compare-desktop.sh');
            return;
        }
        const desktop = decodePng(readFileSync(desktopPath));
        const page = await openPage();
        const web = await screenshot(page, 'web-file-buttons');
        const layout = await page.evaluate(async () => (await import('./layout.js')).layout);
        const boxes = await textBoxes(page, 2);
        await page.close();
        layout.fileButtons.forEach((button, i) => {
            // Inside the outline and the inner line with their rounded
            // corners, the caption's glyphs aside.
            const inside = {x: button.x + 3, y: button.y + 3, width: button.width - 6, height: button.height - 6};
            const caption = boxes.find(
                (b) => b.x >= button.x && b.y >= button.y && b.x + b.width <= button.x + button.width &&
                    b.y + b.height <= button.y + button.height);
            assert.ok(caption, `button ${i}: no caption found`);
            let worst = 0;
            let compared = 0;
            for (let y = inside.y; y < inside.y + inside.height; ++y) {
                for (let x = inside.x; x < inside.x + inside.width; ++x) {
                    if (x >= caption.x && x < caption.x + caption.width && y >= caption.y &&
                        y < caption.y + caption.height)
                        continue;
                    const a = pixel(desktop, x, y);
                    const b = pixel(web, x, y);
                    worst = Math.max(worst, ...a.map((v, c) => Math.abs(v - b[c])));
                    ++compared;
                }
            }
            t.diagnostic(
                `${JSON.stringify(caption.text)}: ${compared} face pixels, ` +
                `at most ${worst} apart in a channel`);
            assert.ok(compared > 1000, `${caption.text}: ${compared} pixels compared`);
            assert.ok(worst <= kFaceTolerance, `${caption.text}: a face pixel ${worst} apart from the desktop's`);
            // The desktop's face is tinted as the table's colour, not the
            // style's grey: the channel the table holds lowest stands clearly
            // below the others.
            const kTint = 15;
            const middle = pixel(desktop, inside.x + 2, button.y + Math.floor(button.height / 2));
            const [r, g, b] = layout.fileButtonFaces[i];
            const lowest = [r, g, b].indexOf(Math.min(r, g, b));
            assert.ok(
                middle[lowest] < Math.max(...middle) - kTint,
                `${caption.text}: the desktop's face ${middle} is not the table's ${[r, g, b]}`);
        });
    });

    test('a save says so in the status line where the desktop says it', async (t) => {
        const desktopPath = join(reference, 'desktop-saved.png');
        if (!existsSync(desktopPath)) {
            t.skip('no desktop reference: run tools/web/compare-desktop.sh');
            return;
        }
        const desktop = decodePng(readFileSync(desktopPath));
        const page = await openPage();
        const session = await page.target().createCDPSession();
        await session.send('Browser.setDownloadBehavior', {behavior: 'deny'});
        // The same melody file, opened and saved as the desktop's was.
        const text = readFileSync(join(reference, 'saved.onkai'), 'utf8');
        const said = await page.evaluate(async (t) => {
            const {files, form} = window.onkaiPage;
            await files.drop(new File([t], 'saved.onkai'));
            await files.save();
            return {title: document.title, status: form.statusLine.textContent};
        }, text);
        assert.deepEqual(
            said, {title: 'saved.onkai - 日本の音楽\u3000by Veltan', status: '「saved.onkai」に保存しました。'});
        const web = await screenshot(page, 'web-saved');
        const layout = await page.evaluate(async () => (await import('./layout.js')).layout);
        const [box] = (await textBoxes(page, 2)).filter((b) => b.text === said.status);
        await page.close();
        assert.ok(box, 'no status line on the page');
        const line = layout.statusLine;
        const result = comparePixels(desktop, line, web, line, line);
        const inText = countIn(result, {x: box.x - line.x, y: box.y - line.y, width: box.width, height: box.height});
        const r = clipTo({x: box.x + 1, y: box.y + 1, width: box.width - 2, height: box.height - 2}, kDesign);
        const misplaced = (dx, dy) => inkMismatch(desktop, r, web, {x: r.x + dx, y: r.y + dy});
        const inPlace = misplaced(0, 0);
        const moved = [[0, -1], [0, 1], [-1, 0], [1, 0]].map(([dx, dy]) => misplaced(dx, dy));
        t.diagnostic(
            `status line: ${result.count} differing pixels, ${inText} in its text; ` +
            `ink apart ${inPlace} in place, a pixel off ${moved.join(', ')}`);
        assert.equal(result.count - inText, 0, 'the status line differs outside its text');
        assert.ok(inPlace < Math.min(...moved), 'the status text stands elsewhere than the desktop\'s');
    });
});

describe('the buttons\' looks', () => {
    // [what, desktop grab, how the page gets there, the button's name]
    const cases = [
        [
            'the focus mark', 'desktop-focus',
            async (page) => {
                await page.focus('.picturebox');
                await page.keyboard.press('Tab');
            },
            'Command1'
        ],
        [
            'the pressed look', 'desktop-pressed',
            async (page) => {
                await page.mouse.move(504, 716);
                await page.mouse.down();
            },
            'Command4(20)'
        ],
    ];
    for (const [what, grab, reach, name] of cases) {
        test(`${what} of ${name} is the desktop's`, async (t) => {
            const path = join(reference, `${grab}.png`);
            if (!existsSync(path)) {
                t.skip('no desktop reference: run tools/web/compare-desktop.sh');
                return;
            }
            const desktop = decodePng(readFileSync(path));
            const page = await openPage();
            await reach(page);
            const web = await screenshot(page, `web-${grab}`);
            const boxes = await textBoxes(page, 2);
            const rect = await page.$eval(`button[data-name="${name}"]`, (e) => e.getBoundingClientRect().toJSON());
            await page.close();
            const r = {x: rect.x, y: rect.y, width: rect.width, height: rect.height};
            const result = comparePixels(desktop, r, web, r, r);
            // The caption's glyphs aside, every pixel of the button matches.
            const caption = boxes.find(
                (b) => b.x >= r.x && b.y >= r.y && b.x + b.width <= r.x + r.width && b.y + b.height <= r.y + r.height);
            const inCaption = caption ?
                countIn(
                    result, {x: caption.x - r.x, y: caption.y - r.y, width: caption.width, height: caption.height}) :
                0;
            t.diagnostic(`${name}: ${result.count} differing pixels, ${inCaption} of them in its caption`);
            assert.equal(result.count - inCaption, 0);
            // And the look did change from the plain one.
            const plain = decodePng(readFileSync(join(reference, 'desktop.png')));
            assert.ok(comparePixels(plain, r, desktop, r, r).count > 100);
        });
    }
});

describe('a pick', () => {
    test('a pick (chosen picture, note drawn) looks as on the desktop', async (t) => {
        const path = join(reference, 'desktop-picked.png');
        if (!existsSync(path)) {
            t.skip('no desktop reference: run tools/web/compare-desktop.sh');
            return;
        }
        const desktop = decodePng(readFileSync(path));
        const page = await openPage();
        // A click on Command4(20) with its column empty, through the page's
        // lesson: the chosen picture, then the staff redrawn.
        await page.focus('button[data-name="Command4(20)"]');
        const clip = await page.evaluate(async () => {
            const {form, lesson} = window.onkaiPage;
            form.gridButtons[20].click();
            await form.gridButtons[20].pending;
            while (lesson.depth() > 0)
                await new Promise((resolve) => setTimeout(resolve, 10));
            const r = form.staff.canvas.getBoundingClientRect();
            return {x: r.left, y: r.top, width: r.width, height: r.height};
        });
        const web = await screenshot(page, 'web-picked');
        const boxes = await textBoxes(page, 2);
        const extras = await page.evaluate(async () => (await import('./layout.js')).layout.extrasArea);
        await page.close();
        const result = comparePixels(desktop, {x: 0, y: 0}, web, {x: 0, y: 0}, kDesign);
        // The chosen run-time picture decodes to the desktop's pixels.
        const button = {x: 488 + 2, y: 696 + 2, width: 33 - 4, height: 41 - 4};
        assert.equal(countIn(result, button), 0, 'Command4(20) differs');
        // The staff's note: anti-aliased each its own way, nowhere far off.
        let far = 0;
        for (let y = clip.y; y < clip.y + clip.height; ++y) {
            for (let x = clip.x; x < clip.x + clip.width; ++x) {
                const a = pixel(desktop, x, y);
                const b = pixel(web, x, y);
                far += a.some((v, i) => Math.abs(v - b[i]) > 64) ? 1 : 0;
            }
        }
        const masked = Uint8Array.from(result.mask);
        for (const b of [...boxes, extras, clip]) {
            const r = clipTo(b, kDesign);
            for (let y = r.y; y < r.y + r.height; ++y)
                masked.fill(0, y * kDesign.width + r.x, y * kDesign.width + r.x + r.width);
        }
        const elsewhere = masked.reduce((n, v) => n + v, 0);
        t.diagnostic(
            `differing pixels: ${result.count}; in the staff ${countIn(result, clip)}, ${far} of them far off; ` +
            `outside text, the staff and the added controls ${elsewhere}`);
        assert.equal(elsewhere, 0);
        // A note missing or a stem's width astray would be a hundred or more.
        assert.ok(far <= 20, `${far} staff pixels far off`);
    });
});

describe('scaled', () => {
    test('at 1366 x 657 every edge, frame and face stands where the desktop\'s scaled form has it', async (t) => {
        const path = join(reference, 'desktop-1366x657.png');
        if (!existsSync(path)) {
            t.skip('no desktop reference: run tools/web/compare-desktop.sh');
            return;
        }
        const desktop = decodePng(readFileSync(path));
        const size = {width: 1366, height: 657};
        const page = await openPage(size);
        // The desktop's grab was taken after a press had focused this button.
        await page.focus('button[data-name="Command4(20)"]');
        const web = await screenshot(page, 'web-1366x657-focused');
        const boxes = await textBoxes(page, 2);
        // Resampled pictures (Qt's smooth scaling and the browser's differ),
        // and the added controls' own look, are left out.
        const pictures = await page.evaluate(() => {
            const inset = (r, d) => ({
                x: Math.floor(r.left) + d,
                y: Math.floor(r.top) + d,
                width: Math.ceil(r.width) - 2 * d,
                height: Math.ceil(r.height) - 2 * d
            });
            const faces = [...document.querySelectorAll('button.face')]
                              .filter((b) => b.picture)
                              .map((b) => inset(b.getBoundingClientRect(), 2));
            const added = [...document.querySelectorAll('.push, .list, .selectorcaption')].map(
                (e) => inset(e.getBoundingClientRect(), -1));
            return [...faces, ...added, inset(document.querySelector('.picturebox .clip').getBoundingClientRect(), 0)];
        });
        await page.close();
        const result = comparePixels(desktop, {x: 0, y: 0}, web, {x: 0, y: 0}, size);
        writeFileSync(join(shots, 'diff-1366x657.png'), encodePng(diffImage(desktop, {x: 0, y: 0}, result)));
        const masked = Uint8Array.from(result.mask);
        for (const b of [...boxes, ...pictures]) {
            const r = clipTo(b, size);
            for (let y = r.y; y < r.y + r.height; ++y)
                masked.fill(0, y * size.width + r.x, y * size.width + r.x + r.width);
        }
        const elsewhere = masked.reduce((n, v) => n + v, 0);
        t.diagnostic(
            `differing pixels: ${result.count} in all, ${elsewhere} outside text, pictures and the added controls`);
        assert.equal(elsewhere, 0, 'see diff-1366x657.png');
        // The text at its scaled size stands where the desktop's does (the
        // page's own controls have nothing to stand against).
        for (const b of boxes.filter((b) => !b.webOnly)) {
            const r = clipTo({x: b.x + 1, y: b.y + 1, width: b.width - 2, height: b.height - 2}, size);
            const misplaced = (dx, dy) => inkMismatch(desktop, r, web, {x: r.x + dx, y: r.y + dy});
            const inPlace = misplaced(0, 0);
            const moved = [[0, -1], [0, 1], [-1, 0], [1, 0]].map(([dx, dy]) => misplaced(dx, dy));
            t.diagnostic(`${JSON.stringify(b.text.trim())}: ink apart ${inPlace}, a pixel off ${moved.join(', ')}`);
            assert.ok(inPlace < Math.min(...moved), `${JSON.stringify(b.text)} misplaced`);
        }
    });
});

describe('on a double-density screen', () => {
    test('the page shows the desktop window at double density pixel for pixel outside text', async (t) => {
        const path = join(reference, 'desktop-2x.png');
        if (!existsSync(path)) {
            t.skip('no desktop reference: run tools/web/compare-desktop.sh');
            return;
        }
        const desktop = decodePng(readFileSync(path));
        const device = {width: 2 * kDesign.width, height: 2 * kDesign.height};
        assert.deepEqual({width: desktop.width, height: desktop.height}, device);
        const page = await openPage({ratio: 2});
        const web = await screenshot(page, 'web-1424x921@2x-window');
        const boxes = (await textBoxes(page, 2))
                          .map((b) => ({...b, x: 2 * b.x, y: 2 * b.y, width: 2 * b.width, height: 2 * b.height}));
        const extras = await page.evaluate(async () => (await import('./layout.js')).layout.extrasArea);
        await page.close();
        const result = comparePixels(desktop, {x: 0, y: 0}, web, {x: 0, y: 0}, device);
        writeFileSync(join(shots, 'diff-1424x921@2x.png'), encodePng(diffImage(desktop, {x: 0, y: 0}, result)));
        const masked = Uint8Array.from(result.mask);
        const added = {x: 2 * extras.x, y: 2 * extras.y, width: 2 * extras.width, height: 2 * extras.height};
        for (const b of [...boxes, added]) {
            const r = clipTo(b, device);
            for (let y = r.y; y < r.y + r.height; ++y)
                masked.fill(0, y * device.width + r.x, y * device.width + r.x + r.width);
        }
        const elsewhere = masked.reduce((n, v) => n + v, 0);
        t.diagnostic(
            `differing device pixels: ${result.count} in all, ${elsewhere} outside text and the added ` +
            `controls, within ${JSON.stringify(boundsOf({...result, mask: masked}))}`);
        assert.equal(elsewhere, 0, 'see diff-1424x921@2x.png');
        for (const b of boxes) {
            const r = clipTo({x: b.x + 2, y: b.y + 2, width: b.width - 4, height: b.height - 4}, device);
            const misplaced = (dx, dy) => inkMismatch(desktop, r, web, {x: r.x + dx, y: r.y + dy});
            const inPlace = misplaced(0, 0);
            const moved = [[0, -2], [0, 2], [-2, 0], [2, 0]].map(([dx, dy]) => misplaced(dx, dy));
            t.diagnostic(`${JSON.stringify(b.text.trim())}: ink apart ${inPlace}, a CSS pixel off ${moved.join(', ')}`);
            // The design's own text; the added controls' style places its
            // text by half pixels here, which the page does not follow.
            const inAdded = b.x >= added.x && b.y >= added.y && b.x + b.width <= added.x + added.width &&
                b.y + b.height <= added.y + added.height;
            if (!inAdded)
                assert.ok(inPlace < Math.min(...moved), `${JSON.stringify(b.text)} misplaced`);
        }
    });

    test('the pictures are the double-size ones, one picture pixel to a device pixel', async () => {
        const page = await openPage({ratio: 2});
        const shot = await screenshot(page, 'web-1424x921@2x');
        // [picture, where its top-left corner is drawn in CSS pixels, the region
        // of it (in its own pixels) that no edge covers]
        const pictures = await page.evaluate(async () => {
            const {layout} = await import('./layout.js');
            const b = layout.picture1Border;
            const slot = 4;  // 66 px wide: its row pictures show whole
            const list = [
                [
                    'pictures/builtin/staff@2x.jpg', {x: layout.picture1.x + b, y: layout.picture1.y + b},
                    {x: 0, y: 0, width: 2780, height: 500}
                ],
                [
                    'pictures/builtin/play@2x.jpg', {x: layout.command3.geometry.x, y: layout.command3.geometry.y},
                    {x: 4, y: 4, width: 192, height: 152}
                ],
                ...[0, 1, 2, 3, 4, 5].map(
                    (row) =>
                        [`pictures/builtin/row${row}@2x.jpg`, {x: layout.slotX[slot], y: layout.rowY[row]},
                         {x: 4, y: 4, width: 122, height: 74}]),
            ];
            const out = [];
            for (const [url, at, region] of list) {
                const image = new Image();
                image.src = url;
                await image.decode();
                const canvas = new OffscreenCanvas(image.naturalWidth, image.naturalHeight);
                const context = canvas.getContext('2d');
                context.drawImage(image, 0, 0);
                const data = context.getImageData(region.x, region.y, region.width, region.height).data;
                let binary = '';
                for (let i = 0; i < data.length; i += 0x8000)
                    binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
                out.push({url, at, region, pixels: btoa(binary)});
            }
            return out;
        });
        await page.close();
        for (const {url, at, region, pixels} of pictures) {
            const picture = {width: region.width, height: region.height, data: Buffer.from(pixels, 'base64')};
            const differing =
                comparePixels(picture, {x: 0, y: 0}, shot, {x: 2 * at.x + region.x, y: 2 * at.y + region.y}, region)
                    .count;
            assert.equal(differing, 0, `${url}: ${differing} of ${region.width * region.height} pixels differ`);
        }
    });
});

describe('in pupils\' viewports', () => {
    const viewports = [
        ['Chromebook', 1366, 657, 1],
        ['iPad landscape', 1180, 820, 2],
        ['iPad portrait', 820, 1180, 2],
    ];
    for (const [name, width, height, ratio] of viewports) {
        test(`${name} ${width} x ${height}: the whole form, proportions kept, no scrolling`, async () => {
            const page = await openPage({width, height, ratio, touch: ratio > 1});
            // A finger gets the touch layout unless the designed form was
            // chosen; its switch shows the designed form, measured here.
            if (await page.evaluate(() => window.onkaiPage.touch.active))
                await page.click('button[data-name="LayoutSwitch"]');
            const fit = await page.evaluate(() => {
                const form = window.onkaiPage.form;
                const boxes = form.entries.map((e) => e.element.getBoundingClientRect());
                const staff = document.querySelector('.picturebox img');
                return {
                    scale: form.scale,
                    left: Math.min(...boxes.map((b) => b.left)),
                    top: Math.min(...boxes.map((b) => b.top)),
                    right: Math.max(...boxes.map((b) => b.right)),
                    bottom: Math.max(...boxes.map((b) => b.bottom)),
                    scrollWidth: document.scrollingElement.scrollWidth,
                    scrollHeight: document.scrollingElement.scrollHeight,
                    staff: staff.currentSrc,
                    picture1: form.picture1.getBoundingClientRect().toJSON(),
                    canvas: [form.staff.canvas.width, form.staff.canvas.height],
                };
            });
            const image = await screenshot(page, `web-${width}x${height}`);
            assert.deepEqual(page.failures, []);
            await page.close();

            const expected = Math.min(width / kDesign.width, height / kDesign.height);
            assert.ok(Math.abs(fit.scale - expected) < 1e-9, `scale ${fit.scale}, not ${expected}`);
            assert.ok(
                fit.scrollWidth <= width && fit.scrollHeight <= height,
                `scrolls: ${fit.scrollWidth} x ${fit.scrollHeight}`);
            assert.ok(
                fit.left >= 0 && fit.top >= 0 && fit.right <= width && fit.bottom <= height,
                `form ${JSON.stringify(fit)} outside the viewport`);
            // Picture1 spans the design's width less its margins, scaled.
            assert.ok(Math.abs(fit.picture1.width - 1394 * fit.scale) <= 1);
            // The margin is the form's back colour, pale cyan.
            const margin = width / kDesign.width > height / kDesign.height ?
                [1, Math.floor(image.height / 2)] :
                [Math.floor(image.width / 2), image.height - 2];
            assert.deepEqual(pixel(image, ...margin), [192, 255, 255]);
            // Sharp when scaled and on a double-density screen: the
            // double-size pictures and a canvas of device pixels.
            if (ratio === 2 || fit.scale !== 1) {
                assert.match(fit.staff, /staff@2x\.jpg$/);
                assert.equal(fit.canvas[0], Math.round(1390 * fit.scale * ratio));
            }
        });
    }
});

describe('loading', () => {
    // On a slow network the soundfont (half the site's bytes) would hold the
    // form back: it is asked for only once the form is shown (as FluidSynth's
    // worklet is, which the resource timings do not list). A browser context
    // of its own, so that no service worker answers.
    test('the soundfont is fetched only once the form is shown', async () => {
        const context = await rig.browser.createBrowserContext();
        try {
            const page = await context.newPage();
            await page.goto(rig.url);
            await page.waitForFunction(() => performance.getEntriesByName('onkai-ready').length > 0, {timeout: 15000});
            const {form, sound} =
                await page.evaluate(() => ({
                                        form: performance.getEntriesByName('onkai-form')[0].startTime,
                                        sound: performance.getEntriesByType('resource')
                                                   .filter((e) => /onkai\.sf2$/.test(e.name))
                                                   .map((e) => [e.name.replace(/.*\//, ''), e.startTime]),
                                    }));
            assert.equal(sound.length, 1, JSON.stringify(sound));
            for (const [name, start] of sound)
                assert.ok(
                    start >= form,
                    `${name} was asked for at ${start.toFixed(1)} ms, the form shown at ${form.toFixed(1)} ms`);
        } finally {
            await context.close();
        }
    });
});

describe('offline', () => {
    test('once loaded, the page starts again with the network gone, draws and sounds', async () => {
        const page = await openPage();
        // The worker stores the site before it is active; the page it was
        // installed from stays unclaimed, the next load is the worker's.
        await page.waitForFunction(
            () => navigator.serviceWorker.getRegistration().then((r) => r?.active?.state === 'activated'),
            {timeout: 30000, polling: 50});
        // The worker keeps the core, the sound and the soundfont with the rest.
        const kept = await page.evaluate(async () => {
            const names = [];
            for (const key of await caches.keys()) {
                for (const request of await (await caches.open(key)).keys())
                    names.push(new URL(request.url).pathname.replace(/^.*\/onkai\//, ''));
            }
            return names;
        });
        for (const file
                 of ['core/onkai-core.wasm', 'core/onkai-core.mjs', 'core/lesson.js', 'onkai.sf2', 'audio/sound.js',
                     'audio/synth-processor.js', 'audio/fluid-engine.js', 'audio/synth-messages.js',
                     'audio/libfluidsynth-2.4.6.js', 'layout.js'])
            assert.ok(kept.includes(file), `${file} is not kept for offline use`);

        await page.setOfflineMode(true);
        page.failures.length = 0;
        await page.reload();
        await page.waitForSelector('html[data-ready]', {timeout: 15000});
        const shown = await page.evaluate(() => ({
                                              buttons: document.querySelectorAll('button.face').length,
                                              fonts: [...document.fonts].filter((f) => f.status === 'loaded').length,
                                              staff: document.querySelector('.picturebox img').complete &&
                                                  document.querySelector('.picturebox img').naturalWidth,
                                          }));
        // A pick sounds and draws with the network still off.
        await page.click('button[data-name="Command4(20)"]');
        const heard = await page
                          .waitForFunction(
                              () => {
                                  const {sound} = window.onkaiPage;
                                  const timings = sound.timings();
                                  return timings.length >= 2 && timings.every((t) => t.frame !== null) &&
                                      timings.map((t) => t.bytes.join(' '));
                              },
                              {timeout: 15000})
                          .then((handle) => handle.jsonValue());
        const ink = await page.evaluate(() => {
            const c = window.onkaiPage.form.staff.canvas;
            const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let n = 0;
            for (let i = 3; i < data.length; i += 4)
                n += data[i] > 0 ? 1 : 0;
            return n;
        });
        await page.setOfflineMode(false);
        await page.close();
        assert.deepEqual(page.failures, []);
        assert.deepEqual(shown, {buttons: 88, fonts: 2, staff: 1390});
        assert.deepEqual(heard, ['144 69 127', '144 69 0']);
        assert.ok(ink > 100, 'the pick drew no note');
    });

    test('Chromium finds the page installable', async () => {
        const page = await openPage();
        await page.evaluate(() => navigator.serviceWorker.ready);
        const session = await page.createCDPSession();
        const {installabilityErrors} = await session.send('Page.getInstallabilityErrors');
        await page.close();
        assert.deepEqual(installabilityErrors, []);
    });
});

describe('the fonts', () => {
    // Debian's fonttools reads the cut fonts' character maps.
    const charactersOf = (file) => new Set(JSON.parse(execFileSync(
        '/usr/bin/python3',
        [
            '-c', `
import json, sys
from fontTools.ttLib import TTFont
print(json.dumps(sorted(TTFont(sys.argv[1]).getBestCmap())))`,
            join(site, 'fonts', file)
        ],
        {encoding: 'utf8'})));

    test('every character the page can show is in both cut fonts', async () => {
        const page = await openPage();
        // Everything shown: the form, every list item, every scale's row
        // signs, tips and the ended notice. (The grid buttons' names, the
        // core's, are only spoken.)
        const text = await page.evaluate(async () => {
            const strings = await import('./strings.js');
            const {layout, tables} = await import('./layout.js');
            const pieces = [document.body.textContent, document.title, layout.text1Text, layout.text2Text];
            for (const e of document.querySelectorAll('[aria-label], [title], option')) {
                if (!e.matches('button[data-name^="Command4"]'))
                    pieces.push(e.getAttribute('aria-label') ?? '', e.title ?? '', e.textContent);
            }
            for (const scale of tables.scales)
                pieces.push(scale.label, ...scale.rows.map((r) => r.sign + r.spokenName));
            pieces.push(strings.ended.message, strings.ended.again);
            return pieces.join('');
        });
        await page.close();
        const shown = [...new Set([...text].map((c) => c.codePointAt(0)))].filter((c) => c > 0x20 && c !== 0x3000);
        assert.ok(shown.length > 50, `only ${shown.length} characters found`);
        for (const file of ['gothic.woff2', 'mincho.woff2']) {
            const has = charactersOf(file);
            const missing = shown.filter((c) => !has.has(c)).map((c) => String.fromCodePoint(c));
            assert.deepEqual(missing, [], `${file} lacks ${missing.join(' ')}`);
        }
        // And nothing much else: the cut is the site's text.
        assert.ok(charactersOf('gothic.woff2').size < 400);
    });
});

describe('the grid for screen readers', () => {
    test('every grid button is a button named by slot, pitch and state', async () => {
        const page = await openPage();
        const names = async () => {
            const tree = await page.accessibility.snapshot({interestingOnly: true});
            const all = [];
            const walk = (node) => {
                if (node.role === 'button')
                    all.push(node.name);
                (node.children ?? []).forEach(walk);
            };
            walk(tree);
            return all;
        };
        const before = await names();
        const grid = before.filter((n) => /番目の音/.test(n));
        assert.equal(grid.length, 84);
        const cases = [
            [0, '1番目の音 高いレ 未選択'],
            [7, '2番目の音 高いド 未選択'],
            [20, '4番目の音 ラ 未選択'],
            [45, '8番目の音 ソ 未選択'],
            [64, '11番目の音 ミ 未選択'],
            [83, '14番目の音 レ 未選択'],
        ];
        for (const [index, name] of cases)
            assert.equal(grid[index], name, `button ${index}`);
        for (const name of ['初期画面', '２小節再生', '４小節再生', '終了'])
            assert.ok(before.includes(name), `no button named ${name}`);

        // A pick marks its button; another scale renames the rows.
        await page.click('button[data-name="Command4(20)"]');
        assert.equal((await names()).filter((n) => /番目の音/.test(n))[20], '4番目の音 ラ 選択中');
        await page.select('select[data-name="ScaleList"]', '沖縄音階');
        const ryukyu = (await names()).filter((n) => /番目の音/.test(n));
        assert.equal(ryukyu[1], '1番目の音 高いドのシャープ 未選択');
        assert.equal(ryukyu[20], '4番目の音 ラ 選択中');

        // The pictures the core sets are the run-time ones of the scale shown.
        await page.evaluate(() => window.onkaiPage.view.setGridPicture(1, 1, false));
        const shown = (index) =>
            page.$eval(`button[data-name="Command4(${index})"]`, (e) => getComputedStyle(e).backgroundImage);
        await page.waitForFunction(
            () => /ryukyu\/21\.jpg/.test(
                getComputedStyle(document.querySelector('button[data-name="Command4(1)"]')).backgroundImage),
            {timeout: 5000});
        assert.match(await shown(20), /runtime\/ryukyu\/32\.jpg/);
        await page.close();
    });
});

// The page's lesson made to record what the page asks of it (and do
// nothing), and its sound to count its starts.
async function withMockLesson(page) {
    await page.evaluate(() => {
        window.calls = [];
        const {lesson, sound} = window.onkaiPage;
        for (const method of ['click', 'play', 'reset', 'exit', 'setOptions'])
            lesson[method] = (...args) => window.calls.push([method, ...args]);
        const start = sound.start.bind(sound);
        sound.start = () => {
            window.started = (window.started ?? 0) + 1;
            return start();
        };
    });
    return {
        take: async () => page.evaluate(() => window.calls.splice(0)),
    };
}

async function centreOf(page, selector) {
    return page.$eval(selector, (e) => {
        const r = e.getBoundingClientRect();
        return {x: r.left + r.width / 2, y: r.top + r.height / 2};
    });
}

describe('input', () => {
    test('a tap acts once, and so does a click', async () => {
        const page = await openPage({width: 1180, height: 820, ratio: 2, touch: true});
        const lesson = await withMockLesson(page);
        const cases = [
            ['button[data-name="Command4(20)"]', ['click', 20]],
            ['button[data-name="Command2"]', ['play', 10]],
            ['button[data-name="Command3"]', ['play', 22]],
            ['button[data-name="Command1"]', ['reset']],
        ];
        for (const [selector, call] of cases) {
            const {x, y} = await centreOf(page, selector);
            await page.touchscreen.tap(x, y);
            await new Promise((r) => setTimeout(r, 400));  // any emulated mouse events have come
            assert.deepEqual(await lesson.take(), [call], `tap on ${selector}`);
            await page.mouse.click(x, y);
            assert.deepEqual(await lesson.take(), [call], `click on ${selector}`);
        }
        await page.close();
    });

    test('arrows move over the grid, Space and Enter pick, Ctrl+2, Ctrl+4 and Ctrl+R', async () => {
        const page = await openPage();
        const lesson = await withMockLesson(page);
        const focused = () => page.evaluate(() => document.activeElement.dataset.name);
        await page.focus('button[data-name="Command4(0)"]');
        const moves = [
            ['ArrowUp', 'Command4(0)'],  // held at the top
            ['ArrowDown', 'Command4(1)'],
            ['ArrowRight', 'Command4(7)'],
            ['ArrowLeft', 'Command4(1)'],
            ['ArrowLeft', 'Command4(1)'],
        ];
        for (const [key, name] of moves) {
            await page.keyboard.press(key);
            assert.equal(await focused(), name, `after ${key}`);
        }
        await page.focus('button[data-name="Command4(83)"]');
        for (const key of ['ArrowDown', 'ArrowRight']) {
            await page.keyboard.press(key);
            assert.equal(await focused(), 'Command4(83)', `${key} at the last button`);
        }
        await page.keyboard.press('Space');
        await page.keyboard.press('Enter');
        assert.deepEqual(await lesson.take(), [['click', 83], ['click', 83]]);
        // Enter held down picks once, however long it repeats.
        for (let i = 0; i < 4; ++i)
            await page.keyboard.down('Enter');
        await page.keyboard.up('Enter');
        assert.deepEqual(await lesson.take(), [['click', 83]]);

        const chords = [['2', ['play', 10]], ['4', ['play', 22]], ['r', ['reset']]];
        for (const [key, call] of chords) {
            await page.keyboard.down('Control');
            await page.keyboard.press(key);
            await page.keyboard.up('Control');
            assert.deepEqual(await lesson.take(), [call], `Ctrl+${key}`);
        }
        // Ctrl+R reset the lesson and did not reload the page.
        assert.equal(await page.evaluate(() => typeof window.calls), 'object');

        // Tab runs through the staff, 初期画面, the play buttons, the grid.
        await page.focus('.picturebox');
        const order = [];
        for (let i = 0; i < 4; ++i) {
            await page.keyboard.press('Tab');
            order.push(await focused());
        }
        assert.deepEqual(order, ['Command1', 'Command2', 'Command3', 'Command4(0)']);
        await page.close();
    });

    test('the lists tell the lesson every option at once', async () => {
        const page = await openPage();
        const lesson = await withMockLesson(page);
        await page.select('select[data-name="InstrumentList"]', '箏');
        await page.select('select[data-name="TempoList"]', 'はやい');
        await page.select('select[data-name="ScaleList"]', '律音階');
        assert.deepEqual(await lesson.take(), [
            ['setOptions', {scale: 0, instrument: 1, quarterMs: 400}],
            ['setOptions', {scale: 0, instrument: 1, quarterMs: 300}],
            ['setOptions', {scale: 2, instrument: 1, quarterMs: 300}],
        ]);
        await page.close();
    });

    test('終了 ends the lesson, shows it has ended, and starts again', async () => {
        const page = await openPage();
        const lesson = await withMockLesson(page);
        await page.click('button[data-name="Command5"]');
        assert.deepEqual(await lesson.take(), [['exit']]);
        assert.ok(await page.evaluate(() => window.started > 0), 'the press did not start the sound');
        const overlay = await page.$eval('#ended', (e) => ({
                                                       hidden: e.hidden,
                                                       text: e.textContent,
                                                       focused: document.activeElement === e.querySelector('button')
                                                   }));
        assert.equal(overlay.hidden, false);
        assert.match(overlay.text, /終了しました/);
        assert.ok(overlay.focused);
        await screenshot(page, 'web-ended');
        // The ended lesson takes no more clicks, nor keys.
        await page.evaluate(() => document.querySelector('button[data-name="Command4(3)"]').click());
        await page.keyboard.down('Control');
        await page.keyboard.press('4');
        await page.keyboard.up('Control');
        assert.deepEqual(await lesson.take(), []);
        await Promise.all([page.waitForNavigation(), page.click('#ended button')]);
        await page.waitForSelector('html[data-ready]');
        assert.equal(await page.$eval('#ended', (e) => e.hidden), true);
        await page.close();
    });
});

describe('the staff canvas', () => {
    const melodies = ['rising', 'pairs', 'sharps', 'flats'];
    for (const name of melodies) {
        test(`draws "${name}" as the desktop does`, async (t) => {
            const callsPath = join(reference, `staff-${name}.json`);
            if (!existsSync(callsPath)) {
                t.skip('no recorded calls: run tools/web/compare-desktop.sh');
                return;
            }
            const {calls} = JSON.parse(readFileSync(callsPath, 'utf8'));
            const desktop = decodePng(readFileSync(join(reference, `staff-${name}.png`)));
            const page = await openPage();
            const staffClip = await page.evaluate(() => {
                const r = window.onkaiPage.form.staff.canvas.getBoundingClientRect();
                return {x: r.left, y: r.top, width: r.width, height: r.height};
            });
            const bare = await screenshot(page, `staff-bare`, staffClip);
            await page.evaluate(`window.replayOnStaff = ${replayOnStaff}`);
            const clip = await page.evaluate((recorded) => {
                const {form} = window.onkaiPage;
                window.replayOnStaff(recorded);
                const r = form.staff.canvas.getBoundingClientRect();
                return {x: r.left, y: r.top, width: r.width, height: r.height};
            }, calls);
            const web = await screenshot(page, `staff-${name}`, clip);
            await page.close();
            assert.deepEqual([web.width, web.height], [desktop.width, desktop.height]);

            // Both anti-alias, each its own way: edge pixels may differ a
            // little. A pixel far off (more than a quarter of the range in a
            // channel) is a shape in the wrong place.
            let drawn = 0;
            let far = 0;
            let near = 0;
            for (let y = 0; y < web.height; ++y) {
                for (let x = 0; x < web.width; ++x) {
                    const a = pixel(desktop, x, y);
                    const b = pixel(web, x, y);
                    const worst = Math.max(...a.map((v, i) => Math.abs(v - b[i])));
                    const c = pixel(bare, x, y);
                    if (Math.max(...a.map((v, i) => Math.abs(v - c[i]))) > 64)
                        ++drawn;
                    if (worst > 64)
                        ++far;
                    else if (worst > 0)
                        ++near;
                }
            }
            t.diagnostic(`${name}: ${far} pixels far off, ${near} a little off; the desktop drew ${drawn}`);
            assert.ok(drawn > 0 && far <= 0.02 * drawn, `${far} pixels far off of ${drawn} drawn`);
        });
    }

    test('drawing survives a resize and clear() shows the bare staff', async () => {
        const page = await openPage();
        const result = await page.evaluate(() => {
            const {form} = window.onkaiPage;
            const ink = () => {
                const c = form.staff.canvas;
                const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
                let n = 0;
                for (let i = 3; i < data.length; i += 4)
                    n += data[i] > 0 ? 1 : 0;
                return n;
            };
            const s = form.staff;
            s.clear();
            s.setDrawWidth(3);
            s.line(100, 10, 100, 60, [0, 0, 0, 255]);
            const drawn = ink();
            form.fit(712, 460);
            const scaled = ink();
            form.fit(1424, 921);
            const back = ink();
            s.clear();
            return {drawn, scaled, back, cleared: ink()};
        });
        assert.ok(result.drawn > 100, JSON.stringify(result));
        assert.ok(result.scaled > 0 && result.scaled < result.drawn, JSON.stringify(result));
        assert.equal(result.back, result.drawn);
        assert.equal(result.cleared, 0);
        await page.close();
    });
});
