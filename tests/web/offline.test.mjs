// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The service worker in Debian's Chromium, each test with a browser of its
// own (a fresh profile) and copies of the built site: a first visit
// downloads each file once, two builds under two sub-paths of one server
// keep their own stores, an open page keeps its version while a new one is
// deployed, and a file that is not the build's is never stored.
//   tools/build-web.sh && node --no-experimental-fetch --test tests/web/offline.test.mjs

import assert from 'node:assert/strict';
import {appendFileSync, cpSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, describe, test} from 'node:test';

import {isCompressedCopy} from '../../tools/web/compress-site.mjs';
import {startServer} from '../../tools/web/serve.mjs';
import {stampSite} from '../../tools/web/stamp-site.mjs';

import {countServedBytes, kPrefix, launchBrowser, poll, site} from './rig.mjs';

const kWorklet = 'audio/synth-processor.js';
const kNewBuildMark = '// the next build\n';
const folders = [];

after(() => {
    for (const folder of folders)
        rmSync(folder, {recursive: true, force: true});
});

// A copy of the built site; `change(dir)` before it is stamped makes it
// another build, `spoil(dir)` after it a half-copied deploy.
function copyOfSite({change, spoil} = {}, into = null) {
    const dir = into ?? mkdtempSync(join(tmpdir(), 'onkai-site-'));
    if (!into)
        folders.push(dir);
    rmSync(dir, {recursive: true, force: true});
    cpSync(site, dir, {recursive: true});
    if (change) {
        change(dir);
        stampSite(dir);
    }
    spoil?.(dir);
    return dir;
}

const newBuild = (dir) => appendFileSync(join(dir, kWorklet), kNewBuildMark);

// The bytes of the site's files (not their precompressed copies).
function treeBytes(dir) {
    return readdirSync(dir, {withFileTypes: true}).reduce((sum, entry) => {
        const path = join(dir, entry.name);
        if (entry.isDirectory())
            return sum + treeBytes(path);
        return sum + (isCompressedCopy(path) ? 0 : statSync(path).size);
    }, 0);
}

async function withBrowser(serverOptions, body) {
    const {server, address} = await startServer({port: 0, prefix: kPrefix, ...serverOptions});
    const browser = await launchBrowser();
    try {
        await body({browser, server, address});
    } finally {
        await browser.close();
        await new Promise((resolve) => server.close(resolve));
    }
}

const workerActive = () =>
    navigator.serviceWorker.getRegistration().then((r) => r?.active?.state === 'activated' && !r.installing);

// A tab on the site whose worker is active.
async function visit(browser, url) {
    const page = await browser.newPage();
    page.failures = [];
    page.on('pageerror', (e) => page.failures.push(e.message));
    await page.goto(url);
    await page.waitForSelector('html[data-ready]', {timeout: 15000});
    await page.waitForFunction(workerActive, {timeout: 30000, polling: 50});
    return page;
}

// Every stored response's path under `scope`, by cache name.
const storedUnder = (page, scope) => page.evaluate(async (prefix) => {
    const stored = {};
    for (const name of await caches.keys()) {
        stored[name] = [];
        for (const request of await (await caches.open(name)).keys()) {
            const path = new URL(request.url).pathname;
            if (path.startsWith(prefix))
                stored[name].push(path.slice(prefix.length));
        }
    }
    return stored;
}, scope);

// The site's files (as files.sha256 lists them) missing from every cache.
function missing(stored, dir) {
    const all = new Set(Object.values(stored).flat());
    return readdirSync(dir, {recursive: true})
        .filter((f) => statSync(join(dir, f)).isFile() && f !== 'sw.js' && f !== 'files.sha256' && !isCompressedCopy(f))
        .filter((f) => !all.has(f));
}

// What the page gets for a file of the site, from its worker or the network.
const fetched = (page, path) => page.evaluate((p) => fetch(p).then((r) => r.text()), path);

describe('the service worker', () => {
    test('a first visit downloads each file of the site about once, and stores them all', async () => {
        await withBrowser({dir: site}, async ({browser, server, address}) => {
            const served = countServedBytes(server);
            const page = await visit(browser, `${address}${kPrefix}`);
            // A pick starts the sound, which loads the worklet and the soundfont.
            await page.click('button[data-name="Command4(20)"]');
            await page.waitForFunction(
                () => window.onkaiPage.sound.timings().some((t) => t.frame !== null), {timeout: 15000});
            const stored = await storedUnder(page, kPrefix);
            const ratio = served.bytes / treeBytes(site);
            assert.deepEqual(missing(stored, site), []);
            assert.ok(
                ratio <= 1.05, `${served.bytes} bytes served for a site of ${treeBytes(site)}: ${ratio.toFixed(3)}`);
            assert.deepEqual(page.failures, []);
        });
    });

    test('two builds under two sub-paths of one server keep their own stores, offline too', async () => {
        const one = copyOfSite();
        const two = copyOfSite({change: newBuild});
        const mounts = new Map([['/one/', one], ['/two/', two]]);
        await withBrowser({dir: site, mounts}, async ({browser, address}) => {
            const first = await visit(browser, `${address}/one/`);
            const second = await visit(browser, `${address}/two/`);
            assert.deepEqual(missing(await storedUnder(first, '/one/'), one), []);
            assert.deepEqual(missing(await storedUnder(second, '/two/'), two), []);
            for (const [page, marked] of [[first, false], [second, true]]) {
                await page.bringToFront();  // a tab behind draws no frames
                await page.setOfflineMode(true);
                await page.reload();
                await page.waitForSelector('html[data-ready]', {timeout: 15000});
                assert.equal((await fetched(page, kWorklet)).endsWith(kNewBuildMark), marked);
                await page.setOfflineMode(false);
            }
        });
    });

    test(
        'an open page keeps its version while a new one is deployed, and the next visit after it takes the new one',
        async () => {
            const dir = copyOfSite();
            await withBrowser({dir}, async ({browser, address}) => {
                const page = await visit(browser, `${address}${kPrefix}`);
                await page.reload();
                await page.waitForSelector('html[data-ready]', {timeout: 15000});
                assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null));
                copyOfSite({change: newBuild}, dir);
                const state = await page.evaluate(async () => {
                    const registration = await navigator.serviceWorker.getRegistration();
                    await registration.update();
                    const worker = registration.installing;
                    while (worker && worker.state === 'installing')
                        await new Promise((resolve) => worker.addEventListener('statechange', resolve, {once: true}));
                    return worker?.state;
                });
                assert.equal(state, 'installed', 'the new version does not wait');
                // The old version's worklet, and it plays.
                assert.ok(!(await fetched(page, kWorklet)).endsWith(kNewBuildMark), 'the page got the new worklet');
                await page.click('button[data-name="Command4(20)"]');
                await page.waitForFunction(
                    () => window.onkaiPage.sound.timings().some((t) => t.frame !== null), {timeout: 15000});
                assert.deepEqual(page.failures, []);
                // Once the last page of the old version is closed, the next visit
                // is the new version's, wholly.
                await page.close();
                // Watched from a page outside the site's scope, which no version
                // controls: the waiting version becomes the active one.
                const outside = await browser.newPage();
                await outside.goto(`${address}/`);
                await poll(
                    () => outside.evaluate(
                        (scope) => navigator.serviceWorker.getRegistration(scope).then(
                            (r) => Boolean(r && !r.waiting && !r.installing && r.active?.state === 'activated')),
                        `${address}${kPrefix}`),
                    'the new version to take over once no page of the old is open', 30000);
                const next = await visit(browser, `${address}${kPrefix}`);
                assert.ok(
                    (await fetched(next, kWorklet)).endsWith(kNewBuildMark), 'the next visit is not the new version');
                assert.deepEqual(next.failures, []);
            });
        });

    test('a deploy half copied is not stored: the version in use stays whole', async () => {
        const dir = copyOfSite();
        const kSpoiled = '// half copied\n';
        await withBrowser({dir}, async ({browser, address}) => {
            const page = await visit(browser, `${address}${kPrefix}`);
            const before = await storedUnder(page, kPrefix);
            copyOfSite({change: newBuild, spoil: (d) => writeFileSync(join(d, kWorklet), kSpoiled)}, dir);
            const state = await page.evaluate(async () => {
                const registration = await navigator.serviceWorker.getRegistration();
                await registration.update();
                const worker = registration.installing;
                while (worker && worker.state === 'installing')
                    await new Promise((resolve) => worker.addEventListener('statechange', resolve, {once: true}));
                return worker?.state;
            });
            assert.equal(state, 'redundant');
            // No store holds the spoilt file; the old version's store is whole.
            const spoiltStored = await page.evaluate(async (path, text) => {
                for (const name of await caches.keys()) {
                    const response = await (await caches.open(name)).match(path);
                    if (response && (await response.text()) === text)
                        return name;
                }
                return null;
            }, kWorklet, kSpoiled);
            assert.equal(spoiltStored, null);
            const after = await storedUnder(page, kPrefix);
            for (const [name, files] of Object.entries(before))
                assert.deepEqual(after[name], files);
        });
    });
});
