// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The page's sound module in headless Chromium: offline renders play each
// instrument's notes at their times and pitches, a program change changes
// the instrument, and live messages sound in a running AudioContext, those
// sent before the synthesizer was ready included.
//
//   node --test tests/web/

import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {after, before, describe, test} from 'node:test';

import {renderFrames} from '../../tools/web/fluidsynth-node.mjs';
import {kInstruments, kNoteOnStatus, kSoundingVelocity, selectMessages,} from '../../tools/web/instruments.mjs';
import {cents, estimateF0, keyFrequency, peak} from '../../tools/web/pitch.mjs';

import {floatsFromBase64, kRenderInPage, openSoundPage} from './rig.mjs';

const kSampleRate = 48000;
const kOnsetToleranceMs = 2;      // FluidSynth starts a note at its next 64-frame block: 1.3 ms
const kPitchToleranceCents = 12;  // see tools/web/cut-soundfont.mjs for the font's own tuning
const kSilentLevel = 1e-4;        // -80 dBFS
// Times off the millisecond grid, so that a render that rounds to whole
// milliseconds or to render quanta shows.
const kNotes = [
    {key: 60, ms: 40.5},
    {key: 67, ms: 700.25},
    {key: 74, ms: 1360.75},
];
const kHoldMs = 500;

let rig;
before(async () => {
    rig = await openSoundPage();
});
after(async () => {
    await rig?.close();
});

async function render(events, options = {}) {
    const result = await rig.page.evaluate(kRenderInPage, events, options);
    return {...result, samples: floatsFromBase64(result.samples)};
}

function sequence(instrument, notes) {
    const events = selectMessages(instrument).map((bytes) => ({ms: 0, bytes}));
    for (const {key, ms} of notes) {
        events.push({ms, bytes: [kNoteOnStatus, key, kSoundingVelocity]});
        events.push({ms: ms + kHoldMs, bytes: [kNoteOnStatus, key, 0]});
    }
    return events.sort((a, b) => a.ms - b.ms);
}

// The first frame at which a and b differ, or -1.
function firstDifference(a, b) {
    const n = Math.min(a.length, b.length);
    for (let i = 0; i < n; ++i)
        if (a[i] !== b[i])
            return i;
    return a.length === b.length ? -1 : n;
}

describe('offline render', () => {
    for (const instrument of kInstruments) {
        test(`${instrument.name}: each note starts at its time and sounds its key`, async (t) => {
            const whole = await render(sequence(instrument, kNotes));
            assert.equal(whole.sampleRate, kSampleRate);
            for (const [i, note] of kNotes.entries()) {
                // The synthesizer is deterministic: the render without this note is
                // the same, sample for sample, up to the frame where the note starts.
                const without = await render(sequence(instrument, kNotes.filter((_, j) => j !== i)));
                const onsetFrame = firstDifference(whole.samples, without.samples);
                const onsetMs = (onsetFrame * 1000) / kSampleRate;
                assert.ok(
                    onsetMs >= note.ms - 1000 / kSampleRate && onsetMs <= note.ms + kOnsetToleranceMs,
                    `key ${note.key} at ${note.ms} ms started at ${onsetMs.toFixed(3)} ms`);
                const start = onsetFrame + Math.round(0.15 * kSampleRate);
                const f0 = estimateF0(whole.samples, kSampleRate, start, Math.round(0.3 * kSampleRate), {minHz: 100});
                const off = cents(f0, keyFrequency(note.key));
                assert.ok(Math.abs(off) <= kPitchToleranceCents, `key ${note.key} sounds ${off.toFixed(2)} cents off`);
                t.diagnostic(`key ${note.key}: onset ${(onsetMs - note.ms).toFixed(3)} ms after its time, ${
                    off.toFixed(2)} cents`);
            }
            // The release tail is kept until it falls below -80 dBFS, no further.
            const lastEventFrame = Math.round(((kNotes.at(-1).ms + kHoldMs) * kSampleRate) / 1000);
            const tail = whole.frames - lastEventFrame;
            assert.ok(tail > 0.05 * kSampleRate && tail < 5 * kSampleRate, `tail of ${tail} frames`);
            assert.ok(peak(whole.samples, whole.frames - 480) < 4 * kSilentLevel, 'the render ends in silence');
        });
    }

    test('the page renders what the build checks, sample for sample', async () => {
        const [shamisen] = kInstruments.filter((i) => i.name === 'shamisen');
        const events = sequence(shamisen, kNotes);
        const page = await render(events);
        const frames = events.map(({ms, bytes}) => ({frame: Math.round((ms * kSampleRate) / 1000), bytes}));
        const {left, right} = await renderFrames(readFileSync(rig.soundfontPath), frames, page.frames, kSampleRate);
        const sum = new Float32Array(page.frames);
        for (let i = 0; i < sum.length; ++i)
            sum[i] = left[i] + right[i];
        assert.equal(firstDifference(page.samples, sum), -1);
    });

    test('the tail stops at tailMs', async () => {
        const events = [{ms: 0, bytes: [kNoteOnStatus, 60, kSoundingVelocity]}];
        const {frames} = await render(events, {tailMs: 100});
        assert.equal(frames, Math.round(0.1 * kSampleRate) + 1);
    });

    test('a program change changes the instrument of the notes after it', async () => {
        const kKey = 67;
        const second = 1500;
        const [koto] = kInstruments.filter((i) => i.name === 'koto');
        const [programChange] = selectMessages(koto);
        const twice = (between) =>
            [{ms: 0, bytes: [kNoteOnStatus, kKey, kSoundingVelocity]},
             {ms: kHoldMs, bytes: [kNoteOnStatus, kKey, 0]},
             ...between,
             {ms: second, bytes: [kNoteOnStatus, kKey, kSoundingVelocity]},
             {ms: second + kHoldMs, bytes: [kNoteOnStatus, kKey, 0]},
        ];
        // The difference of the second note's first 200 ms from the first's,
        // relative to the first's peak.
        const change = async (between) => {
            const {samples} = await render(twice(between));
            const offset = Math.round((second * kSampleRate) / 1000);
            const n = Math.round(0.2 * kSampleRate);
            let difference = 0;
            for (let i = 0; i < n; ++i)
                difference = Math.max(difference, Math.abs(samples[offset + i] - samples[i]));
            return difference / peak(samples, 0, n);
        };
        const same = await change([]);
        const changed = await change([{ms: 1000, bytes: programChange}]);
        // The same note twice differs a little: the first note's reverb still
        // sounds, and the chorus has moved on.
        assert.ok(same < 0.3, `the same note twice differs by ${same.toFixed(3)} of its peak`);
        assert.ok(changed > 0.8, `piano then koto differ by only ${changed.toFixed(3)} of the peak`);
    });
});

describe('live sound', () => {
    test('messages sent before start() and after ready both sound, and report their frames', async () => {
        const kDeadlineMs = 20000;
        const result =
            await rig.page
                .evaluate(
                    async (deadlineMs) => {
                        const noteOn = (key) => [0x90, key, 127];
                        const {createSound} = await import('./audio/sound.js');
                        const sound = createSound({renderTimes: true});
                        const early = sound.send(noteOn(60));
                        await sound.start();
                        const context = sound.context;
                        const analyser = context.createAnalyser();
                        analyser.fftSize = 2048;
                        sound.node.connect(analyser);
                        const buffer = new Float32Array(analyser.fftSize);
                        const loudest = async (untilMs) => {
                            let top = 0;
                            while (performance.now() < untilMs && top < 0.01) {
                                await new Promise((resolve) => setTimeout(resolve, 10));
                                analyser.getFloatTimeDomainData(buffer);
                                for (const v of buffer)
                                    top = Math.max(top, Math.abs(v));
                            }
                            return top;
                        };
                        const deadline = performance.now() + deadlineMs;
                        const earlyPeak = await loudest(deadline);
                        sound.silence();
                        // Quiet again before the second note, so that it is the one heard.
                        let quiet = false;
                        while (!quiet && performance.now() < deadline) {
                            await new Promise((resolve) => setTimeout(resolve, 20));
                            analyser.getFloatTimeDomainData(buffer);
                            quiet = buffer.every((v) => Math.abs(v) < 1e-3);
                        }
                        const late = sound.send(noteOn(72));
                        const latePeak = await loudest(deadline);
                        while (sound.timings().some((t) => t.frame === null) && performance.now() < deadline) {
                            await new Promise((resolve) => setTimeout(resolve, 10));
                        }
                        const timings = sound.timings();
                        await sound.close();
                        return {
                            earlyPeak,
                            latePeak,
                            quiet,
                            rate: context.sampleRate,
                            early: timings[early],
                            late: timings[late]
                        };
                    },
                    kDeadlineMs)
                .catch((e) => ({error: String(e)}));
        assert.equal(result.error, undefined);
        assert.equal(result.rate, kSampleRate);
        assert.ok(result.earlyPeak >= 0.01, `the note sent before start() peaked at ${result.earlyPeak}`);
        assert.ok(result.quiet, 'silence() did not quieten the sound');
        assert.ok(result.latePeak >= 0.01, `the note sent after ready peaked at ${result.latePeak}`);
        for (const t of [result.early, result.late]) {
            assert.ok(Number.isInteger(t.frame) && t.frame % 64 === 0, `frame ${t.frame}`);
            assert.ok(
                t.reportedMs >= t.sentMs && Number.isFinite(t.synthMs) && t.synthMs <= t.reportedMs + 50,
                JSON.stringify(t));
        }
        assert.ok(result.late.frame > result.early.frame);
        assert.deepEqual(rig.errors, []);
    });

    test('at rest the synthesizer stops rendering, and the next note sounds in full at its frame', async () => {
        const result = await rig.page
                           .evaluate(async () => {
                               const {createSound} = await import('./audio/sound.js');
                               const sound = createSound();
                               await sound.start();
                               const context = sound.context;
                               // A tap of the synthesizer's output: each quantum with its frame.
                               const tapSource = `registerProcessor('tap', class extends AudioWorkletProcessor {
        process([input]) {
          if (input.length > 0) this.port.postMessage({ frame: currentFrame, samples: input[0].slice() });
          return true;
        }
      });`;
                               await context.audioWorklet.addModule(
                                   URL.createObjectURL(new Blob([tapSource], {type: 'text/javascript'})));
                               const tap =
                                   new AudioWorkletNode(context, 'tap', {numberOfInputs: 1, numberOfOutputs: 1});
                               const heard = new Map();
                               tap.port.onmessage = ({data}) => heard.set(data.frame, data.samples);
                               sound.node.connect(tap);
                               tap.connect(context.destination);
                               const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
                               const firstId = sound.send([0x90, 67, 127]);
                               await sleep(300);
                               sound.send([0x90, 67, 0]);
                               // Rendering stops once the note's tail has died away.
                               let last = await sound.renderedFrames();
                               let still = false;
                               for (let i = 0; i < 50 && !still; ++i) {
                                   await sleep(200);
                                   const now = await sound.renderedFrames();
                                   still = Number.isInteger(now) && now === last;
                                   last = now;
                               }
                               await sleep(500);
                               const atRest = [last, await sound.renderedFrames()];
                               const id = sound.send([0x90, 67, 127]);
                               while (sound.appliedFrame(id) === null)
                                   await sleep(10);
                               await sleep(300);
                               sound.send([0x90, 67, 0]);
                               const frame = sound.appliedFrame(id);
                               // The 200 ms from the note's frame, and the 10 ms before it.
                               const from = (start, n) => {
                                   const out = [];
                                   for (let f = start; f < start + n; f += 128)
                                       out.push(...(heard.get(f) ?? new Float32Array(128).fill(NaN)));
                                   return out;
                               };
                               const before = from(frame - 512, 512);
                               const after = from(frame, 9600);
                               const first = from(sound.appliedFrame(firstId), 9600);
                               await sound.close();
                               return {atRest, frame, before, after, first, rate: context.sampleRate};
                           })
                           .catch((e) => ({error: String(e)}));
        assert.equal(result.error, undefined);
        assert.ok(Number.isInteger(result.atRest[0]), `rendered frames: ${result.atRest}`);
        assert.equal(result.atRest[1], result.atRest[0], 'the synthesizer renders at rest');
        assert.equal(result.frame % 64, 0);
        // Silence up to the note's frame, then the note from its start: its
        // attack within the first 2 ms, at full strength within 200 ms.
        assert.ok(result.before.every((v) => v === 0), 'the rest was not silent up to the note');
        const onset = result.after.findIndex((v) => Math.abs(v) > 1e-3);
        assert.ok(onset >= 0 && onset < 0.002 * result.rate, `the note began ${onset} frames after its frame`);
        const [again, first] = [result.after, result.first].map((samples) => peak(Float32Array.from(samples)));
        assert.ok(
            first > 0.01 && again >= 0.9 * first, `the note after the rest peaked at ${again}, before it ${first}`);
    });

    test('a soundfont that does not load rejects ready and the offline render', async () => {
        const result = await rig.page.evaluate(async () => {
            const {createSound} = await import('./audio/sound.js');
            const sound = createSound({soundfontUrl: 'missing.sf2'});
            const outcome = (promise) => promise.then(() => 'resolved', (error) => String(error.message));
            const render = await outcome(sound.renderOffline([{ms: 0, bytes: [0x90, 60, 127]}]));
            const ready = await outcome(sound.start());
            await sound.close();
            return {render, ready};
        });
        assert.match(result.ready, /soundfont did not load: 404/);
        assert.match(result.render, /soundfont did not load: 404/);
    });
});
