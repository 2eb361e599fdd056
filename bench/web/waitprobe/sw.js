// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Service worker that makes the pages under its scope cross-origin isolated
// when the server sends no such headers: every same-origin response passes
// through with COOP and COEP added. It takes over open pages as soon as it
// activates; a page loaded before that is not isolated and reloads once.

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (e) => {
    const req = e.request;
    if (new URL(req.url).origin !== self.location.origin)
        return;
    if (req.cache === 'only-if-cached' && req.mode !== 'same-origin')
        return;
    e.respondWith(
        fetch(req).then((res) => {
            if (res.status === 0)
                return res;
            const headers = new Headers(res.headers);
            headers.set('Cross-Origin-Opener-Policy', 'same-origin');
            headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
            headers.set('Cross-Origin-Resource-Policy', 'same-origin');
            return new Response(res.body, {status: res.status, statusText: res.statusText, headers});
        }),
    );
});
