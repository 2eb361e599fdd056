// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Loads js-synthesizer's build of FluidSynth (the same libfluidsynth file the
// page's worklet runs) into node, and renders timed short messages offline
// with the page's FluidEngine.

import {createRequire} from 'node:module';

import {FluidEngine, waitForModule} from '../../web/audio/fluid-engine.js';

const require = createRequire(import.meta.url);

// The FluidSynth build the web edition ships; tools/web/stage-audio.mjs
// copies the same file next to the page's sound module.
export const kFluidSynthFile = 'libfluidsynth-2.4.6.js';
export const kFluidSynthPath = require.resolve(`js-synthesizer/externals/${kFluidSynthFile}`);

let modulePromise = null;

// The emscripten module, loaded once per process.
export function loadFluidSynth() {
    if (!modulePromise)
        modulePromise = waitForModule(require(kFluidSynthPath));
    return modulePromise;
}

// Renders events ([{ frame, bytes }], sorted by frame) through a fresh
// synthesizer with soundfont (bytes) for frames frames at sampleRate.
// Returns { left, right } Float32Arrays.
export async function renderFrames(soundfont, events, frames, sampleRate = 48000) {
    const engine = new FluidEngine(await loadFluidSynth(), sampleRate);
    try {
        engine.loadSoundfont(soundfont);
        const left = new Float32Array(frames);
        const right = new Float32Array(frames);
        let at = 0;
        for (const event of events) {
            const frame = Math.min(Math.max(event.frame, at), frames);
            engine.render(left, right, at, frame - at);
            at = frame;
            engine.apply(event.bytes);
        }
        engine.render(left, right, at, frames - at);
        return {left, right};
    } finally {
        engine.delete();
    }
}
