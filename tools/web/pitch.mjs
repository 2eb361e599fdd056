// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Fundamental-frequency and onset estimates for rendered notes, shared by
// the build's pitch check and the browser tests.

// Equal-tempered frequency of MIDI key in Hz (A4 = key 69 = 440 Hz).
export function keyFrequency(key) { return 440 * 2 ** ((key - 69) / 12); }

// Deviation of f from g in cents.
export function cents(f, g) { return 1200 * Math.log2(f / g); }

// The period of samples[start, start + length) at sampleRate as a frequency
// in Hz, or NaN when the window is silent. McLeod's normalised square
// difference: of the lags whose peaks reach kPeakShare of the highest, the
// shortest is the period, so neither an octave below (a later peak) nor a
// strong overtone (a lower peak) is taken. Good to a semitone or so; a
// piano's stretched overtones pull it up by some tens of cents.
export function estimatePeriodHz(samples, sampleRate, start, length, {minHz = 50, maxHz = 2000} = {}) {
    const kPeakShare = 0.9;
    const x = samples.subarray(start, start + length);
    const minLag = Math.floor(sampleRate / maxHz);
    const maxLag = Math.ceil(sampleRate / minHz);
    if (maxLag * 2 >= x.length)
        throw new Error('window too short for the pitch estimate');
    const n = x.length - maxLag;
    const nsdf = new Float64Array(maxLag + 2);
    let silent = true;
    for (let lag = 0; lag <= maxLag + 1; ++lag) {
        let r = 0;
        let m = 0;
        for (let i = 0; i < n; ++i) {
            r += x[i] * x[i + lag];
            m += x[i] * x[i] + x[i + lag] * x[i + lag];
        }
        nsdf[lag] = m > 0 ? (2 * r) / m : 0;
        if (m > 0)
            silent = false;
    }
    if (silent)
        return NaN;
    // Peaks: the highest point of each positive stretch after the first
    // downward zero crossing.
    const peaks = [];
    let lag = 1;
    while (lag <= maxLag && nsdf[lag] > 0)
        ++lag;
    while (lag <= maxLag) {
        while (lag <= maxLag && nsdf[lag] <= 0)
            ++lag;
        let top = lag;
        while (lag <= maxLag && nsdf[lag] > 0) {
            if (nsdf[lag] > nsdf[top])
                top = lag;
            ++lag;
        }
        if (top <= maxLag && top >= minLag && nsdf[top] > 0)
            peaks.push(top);
    }
    if (peaks.length === 0)
        return NaN;
    const highest = Math.max(...peaks.map((p) => nsdf[p]));
    const period = peaks.find((p) => nsdf[p] >= kPeakShare * highest);
    const a = nsdf[period - 1];
    const b = nsdf[period];
    const c = nsdf[period + 1];
    const denominator = a - 2 * b + c;
    const shift = denominator === 0 ? 0 : (0.5 * (a - c)) / denominator;
    return sampleRate / (period + shift);
}

// Magnitude of the Hann-windowed x at frequency f (Hz), by a rotating phasor.
function magnitudeAt(x, sampleRate, f) {
    const step = (2 * Math.PI * f) / sampleRate;
    const cosStep = Math.cos(step);
    const sinStep = Math.sin(step);
    let c = 1;
    let s = 0;
    let re = 0;
    let im = 0;
    const n = x.length;
    for (let i = 0; i < n; ++i) {
        const w = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / n);
        re += x[i] * w * c;
        im += x[i] * w * s;
        const nextC = c * cosStep - s * sinStep;
        s = s * cosStep + c * sinStep;
        c = nextC;
    }
    return Math.hypot(re, im);
}

// The strongest partial within kSearchCents of f in x: { hz, magnitude },
// found to a cent and refined by a parabola through its neighbours.
const kSearchCents = 60;
function strongestPartialNear(x, sampleRate, f) {
    const magnitudes = new Map();
    for (let c = -kSearchCents - 1; c <= kSearchCents + 1; ++c) {
        magnitudes.set(c, magnitudeAt(x, sampleRate, f * 2 ** (c / 1200)));
    }
    let best = -kSearchCents;
    for (let c = -kSearchCents; c <= kSearchCents; ++c) {
        if (magnitudes.get(c) > magnitudes.get(best))
            best = c;
    }
    const a = magnitudes.get(best - 1);
    const b = magnitudes.get(best);
    const d = magnitudes.get(best + 1);
    const denominator = a - 2 * b + d;
    const shift = denominator === 0 ? 0 : (0.5 * (a - d)) / denominator;
    return {hz: f * 2 ** ((best + shift) / 1200), magnitude: b};
}

// The fundamental of samples[start, start + length) in Hz, or NaN when the
// window is silent: the first partial's frequency, which is what a tuner
// reads. The period (estimatePeriodHz) finds it roughly; a note whose second
// partial outweighs the first can show half its period (FluidR3's shamisen
// has its first partial 23 dB below its second). So while the partials half
// and one and a half times this one's frequency, which a note an octave
// lower would have, are both worth kSubharmonicShare of it, the lower one is
// taken instead. Around a true first partial there is at most breath noise,
// one of the two below the share (FluidR3's shakuhachi). The partial found
// is then measured by its spectrum.
export function estimateF0(samples, sampleRate, start, length, range = {}) {
    const kSubharmonicShare = 0.02;  // -34 dB
    const minHz = range.minHz ?? 50;
    const coarse = estimatePeriodHz(samples, sampleRate, start, length, range);
    if (!Number.isFinite(coarse))
        return NaN;
    const x = samples.subarray(start, start + length);
    let partial = strongestPartialNear(x, sampleRate, coarse);
    while (partial.hz / 2 >= minHz) {
        const below = strongestPartialNear(x, sampleRate, partial.hz / 2);
        const between = strongestPartialNear(x, sampleRate, partial.hz * 1.5);
        const share = kSubharmonicShare * partial.magnitude;
        if (below.magnitude < share || between.magnitude < share)
            break;
        partial = below;
    }
    return partial.hz;
}

// Largest |sample| in samples[start, end).
export function peak(samples, start = 0, end = samples.length) {
    let p = 0;
    for (let i = start; i < end; ++i)
        p = Math.max(p, Math.abs(samples[i]));
    return p;
}
