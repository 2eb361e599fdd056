// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The fundamental estimate that the soundfont's pitch check and the browser
// tests rely on, on made-up notes with the traits of FluidR3's: a weak first
// partial, breath noise, stretched overtones.

import assert from 'node:assert/strict';
import {test} from 'node:test';

import {cents, estimateF0} from '../../tools/web/pitch.mjs';

const kRate = 48000;
const kFrames = 14400;  // the check's 300 ms window

// partials: [[multiple of f, amplitude], ...]; stretch in cents per partial
// number squared less one, as a piano string's overtones run sharp.
function tone(f, partials, {stretch = 0, noise = 0} = {}) {
    const x = new Float32Array(kFrames);
    let seed = 12345;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31) * 2 - 1;
    for (const [n, amplitude] of partials) {
        const hz = f * n * 2 ** ((stretch * (n * n - 1)) / 1200);
        for (let i = 0; i < kFrames; ++i)
            x[i] += amplitude * Math.sin((2 * Math.PI * hz * i) / kRate + n);
    }
    for (let i = 0; i < kFrames; ++i)
        x[i] += noise * random();
    return x;
}

test('the fundamental is found to a fraction of a cent', () => {
    const cases = [
        {name: 'a sine', f: 440, x: tone(440, [[1, 0.5]])},
        {name: 'a sine 7 cents flat', f: 440 * 2 ** (-7 / 1200), x: tone(440 * 2 ** (-7 / 1200), [[1, 0.5]])},
        {
            name: 'the first partial 23 dB below the second',
            f: 440,
            x: tone(440, [[1, 0.02], [2, 0.3], [3, 0.06], [4, 0.02]])
        },
        {name: 'breath noise', f: 261.63, x: tone(261.63, [[1, 0.5], [2, 0.05], [3, 0.02]], {noise: 0.02})},
        {
            name: 'stretched overtones: the first partial, not the period',
            f: 261.63,
            x: tone(261.63, [[1, 0.3], [2, 0.3], [3, 0.2], [4, 0.2], [5, 0.1]], {stretch: 1.5})
        },
        {
            name: 'an octave up is not taken for the key below',
            f: 523.25,
            x: tone(523.25, [[1, 0.3], [2, 0.2], [3, 0.1]])
        },
    ];
    for (const {name, f, x} of cases) {
        const error = cents(estimateF0(x, kRate, 0, kFrames, {minHz: 100}), f);
        assert.ok(Math.abs(error) < 0.5, `${name}: ${error.toFixed(3)} cents`);
    }
});

test('silence has no fundamental', () => {
    assert.ok(Number.isNaN(estimateF0(new Float32Array(kFrames), kRate, 0, kFrames, {minHz: 100})));
});
