// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Keeps the lesson usable offline: on install it stores every file of the
// site, then answers from that store, going to the network only for what it
// lacks. Paths are relative to the worker's own folder, so the site works
// under any sub-path.
//
// The build (tools/web/stamp-site.mjs) lists every file with its SHA-256 in
// files.sha256 (as sha256sum writes it) and writes that list's own SHA-256
// in below; the build's version is the start of it. A file is stored only
// if its bytes are the build's: a list or a file that does not match (a
// deploy half copied) fails the install, and the version in use stays.
//
// One download per file: a file is taken from this scope's older version
// when it has not changed, else from the HTTP cache (what the page already
// fetched) when that copy is the build's, else from the network once,
// revalidated through the HTTP cache.
//
// A new version waits: it is not put under a page that is running, whose
// modules are the old version's. It takes over once no page of the old
// version is open, or when the one page of the site open asks it to at that
// page's start (the page then loads again, wholly the new version).
//
// Each scope (each sub-path the site is served under) has caches of its own
// and deletes only its own older ones.

const kListSha256 = '@FILES_SHA256@';
const kList = 'files.sha256';
const kVersion = kListSha256.slice(0, 16);
const kScope = self.registration.scope;
const kCachePrefix = `onkai ${kScope} `;
const kCache = `${kCachePrefix}${kVersion}`;
// The caches of builds before caches had scopes: 'onkai-' and the version.
const kUnscopedCache = /^onkai-[0-9a-f]{16}$/;

function hex(buffer) { return [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join(''); }

async function matches(response, sha256) {
    if (!response?.ok)
        return false;
    return hex(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer())) === sha256;
}

// The response for `path` whose bytes have the SHA-256 `sha256`, from the
// HTTP cache as it is or else revalidated; null if neither has them.
async function fetchChecked(path, sha256, modes = ['force-cache', 'no-cache']) {
    for (const cache of modes) {
        try {
            const response = await fetch(new Request(path, {cache}));
            if (await matches(response, sha256))
                return response;
        } catch {
            // Offline or refused: the next way, or none.
        }
    }
    return null;
}

// [[path, sha256], ...] from sha256sum's lines.
function parseList(text) {
    return text.split('\n').filter((line) => line !== '').map((line) => {
        const match = /^([0-9a-f]{64}) [ *](.+)$/.exec(line);
        if (!match)
            throw new Error(`${kList}: not a line of sha256sum: ${line}`);
        return [match[2], match[1]];
    });
}

async function ownOlderCaches() {
    return (await caches.keys()).filter((name) => name.startsWith(kCachePrefix) && name !== kCache);
}

// Stores every file of the list in this version's cache. The files already
// there (an install that failed part way) are kept.
async function install() {
    const listResponse = await fetchChecked(kList, kListSha256, ['no-cache']);
    if (!listResponse)
        throw new Error(`${kList} is not this build's`);
    const files = parseList(await listResponse.text());
    const cache = await caches.open(kCache);
    const older = await Promise.all((await ownOlderCaches()).map((name) => caches.open(name)));
    const failed = [];
    await Promise.all(files.map(async ([path, sha256]) => {
        const request = new Request(path);
        if (await cache.match(request))
            return;
        let response = null;
        for (const old of older) {
            const kept = await old.match(request);
            if (await matches(kept, sha256)) {
                response = kept;
                break;
            }
        }
        response ??= await fetchChecked(path, sha256);
        if (!response) {
            failed.push(path);
            return;
        }
        await cache.put(request, response.clone());
        // The site's address is its index page.
        if (path === 'index.html')
            await cache.put(new Request('./'), response);
    }));
    if (failed.length > 0)
        throw new Error(`not this build's: ${failed.join(', ')}`);
}

self.addEventListener('install', (event) => {
    event.waitUntil(install());
});

self.addEventListener('activate', (event) => {
    event.waitUntil((async () => {
        for (const name of await ownOlderCaches())
            await caches.delete(name);
        for (const name of (await caches.keys()).filter((n) => kUnscopedCache.test(n))) {
            if (await (await caches.open(name)).match(new Request(kScope)))
                await caches.delete(name);
        }
    })());
});

// From a page at its start, to the waiting version: takes over if that page
// is the only one of the site's open under this scope (it loads again once
// this worker is in control).
self.addEventListener('message', (event) => {
    if (event.data?.type !== 'take-over-if-alone' || self.registration.waiting?.scriptURL !== self.location.href)
        return;
    event.waitUntil((async () => {
        const windows = (await self.clients.matchAll({type: 'window', includeUncontrolled: true}))
                            .filter((client) => client.url.startsWith(kScope));
        if (windows.length === 1 && windows[0].id === event.source?.id)
            await self.skipWaiting();
    })());
});

self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || !request.url.startsWith(kScope))
        return;
    event.respondWith((async () => {
        return (await caches.match(request, {cacheName: kCache, ignoreSearch: true})) ?? fetch(request);
    })());
});
