// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Keeps the lesson usable offline: on install it stores every file of the
// site (the list and the build's version are written in by
// tools/build-web.sh), then answers from that store, going to the network
// only for what it lacks. A new build is a new version: its files replace the
// old ones once its worker is installed. Paths are relative to the worker's
// own folder, so the site works under any sub-path.

const kVersion = '@SITE_VERSION@';
const kFiles = ['./', ...JSON.parse('@SITE_FILES@')];
const kCache = `onkai-${kVersion}`;

self.addEventListener('install', (event) => {
    event.waitUntil((async () => {
        const cache = await caches.open(kCache);
        await cache.addAll(kFiles.map((file) => new Request(file, {cache: 'reload'})));
        await self.skipWaiting();
    })());
});

self.addEventListener('activate', (event) => {
    event.waitUntil((async () => {
        for (const name of await caches.keys()) {
            if (name.startsWith('onkai-') && name !== kCache)
                await caches.delete(name);
        }
        await self.clients.claim();
    })());
});

self.addEventListener('fetch', (event) => {
    const request = event.request;
    if (request.method !== 'GET' || !request.url.startsWith(self.registration.scope))
        return;
    event.respondWith((async () => {
        const cache = await caches.open(kCache);
        return (await cache.match(request, {ignoreSearch: true})) ?? fetch(request);
    })());
});
