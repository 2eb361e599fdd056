// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Candidate B, page side. The page needs cross-origin isolation for
// SharedArrayBuffer; a plain server does not give it, so on the first visit
// the page registers sw.js, waits for it to take control and reloads once.
// `?chain=1` makes the core's waits chain their deadlines (see core-b.js).
// `probe.ready` then starts the audio and the core's worker, and resolves with
// the time from the first navigation (before any reload) to ready.

import {calibrate, dump, kPhrases, kPicks, makeButtons, probe, startAudio} from './probe.js';

const kRing = 64;
const kButtonIndex = [...Object.keys(kPhrases), ...Object.keys(kPicks)];

async function isolate() {
    if (self.crossOriginIsolated)
        return true;
    if (!sessionStorage.getItem('firstStart'))
        sessionStorage.setItem('firstStart', String(performance.timeOrigin));
    if (!navigator.serviceWorker)
        throw new Error('no service worker support');
    if (sessionStorage.getItem('reloaded'))
        throw new Error('not isolated after the reload');
    await navigator.serviceWorker.register('sw.js');
    await navigator.serviceWorker.ready;
    sessionStorage.setItem('reloaded', '1');
    location.reload();
    return false;
}

probe.dump = dump;
const chain = new URLSearchParams(location.search).get('chain') === '1';
probe.kind = `B-worker${chain ? '-chain' : ''}${probe.aheadMs ? '-ahead' : ''}`;
probe.ready = (async () => {
    if (!(await isolate()))
        return new Promise(() => {});
    const firstStart = Number(sessionStorage.getItem('firstStart') || performance.timeOrigin);
    const reloaded = sessionStorage.getItem('reloaded') === '1';
    sessionStorage.removeItem('firstStart');
    sessionStorage.removeItem('reloaded');
    const {node} = await startAudio();
    const sab = new SharedArrayBuffer(4 * (1 + 2 * kRing));
    const ctrl = new Int32Array(sab);
    const worker = new Worker('core-b.js');
    const toWorklet = new MessageChannel();
    node.port.postMessage({op: 'port', port: toWorklet.port1}, [toWorklet.port1]);
    await new Promise((resolve) => {
        worker.onmessage = resolve;
        worker.postMessage(
            {sab, port: toWorklet.port2, pageOrigin: performance.timeOrigin, aheadMs: probe.aheadMs, chain},
            [toWorklet.port2]);
    });
    let written = 0;
    probe.onPress = (name, id) => {
        const slot = written % kRing;
        ctrl[1 + 2 * slot] = kButtonIndex.indexOf(name);
        ctrl[2 + 2 * slot] = id;
        Atomics.store(ctrl, 0, ++written);
        Atomics.notify(ctrl, 0);
    };
    makeButtons();
    probe.readyAt = performance.timeOrigin + performance.now() - firstStart;
    probe.calibration = await calibrate();
    return {readyAt: probe.readyAt, reloaded, isolated: self.crossOriginIsolated};
})();
