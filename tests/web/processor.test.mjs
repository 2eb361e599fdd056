// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The page's synthesizer processor in node, driven quantum by quantum as an
// audio thread would, so that the test decides which frames the context
// calls it for: a thread that stalls and skips frames is made on purpose
// here, where a browser does it only under load. The FluidSynth build and
// the soundfont are the page's own (tools/build-web.sh first).

import assert from 'node:assert/strict';
import {readFile} from 'node:fs/promises';
import {before, test} from 'node:test';

import {loadFluidSynth} from '../../tools/web/fluidsynth-node.mjs';
import {kApplied, kError, kReady, midiAfterMessage, midiMessage, soundfontMessage,} from '../../web/audio/synth-messages.js';

const kQuantum = 128;
const kRate = 48000;
const kSoundfont = new URL('../../build/web/onkai.sf2', import.meta.url);

let Processor;
let soundfont;
before(async () => {
    globalThis.sampleRate = kRate;
    globalThis.currentFrame = 0;
    globalThis.AudioWorkletGlobalScope = {wasmModule: await loadFluidSynth()};
    globalThis.AudioWorkletProcessor = class {
        constructor() {
            this.port = {posted: [], onmessage: null, postMessage(message) { this.posted.push(message); }};
        }
    };
    globalThis.registerProcessor = (name, processor) => {
        Processor = processor;
    };
    await import('../../web/audio/synth-processor.js');
    soundfont = await readFile(kSoundfont);
});

// A processor with the soundfont loaded, and a way to run its quanta.
async function makeProcessor() {
    const processor = new Processor({processorOptions: {rests: true}});
    const port = processor.port;
    const send = (message) => port.onmessage({data: message});
    send(soundfontMessage(soundfont.buffer.slice(soundfont.byteOffset, soundfont.byteOffset + soundfont.length)));
    const ready = () => port.posted.find((m) => m.type === kReady || m.type === kError);
    while (!ready())
        await new Promise((resolve) => setTimeout(resolve, 1));
    assert.equal(ready().type, kReady, ready().message);
    const outputs = [[new Float32Array(kQuantum), new Float32Array(kQuantum)]];
    // Calls process() for the quantum starting at frame.
    const run = (frame) => {
        globalThis.currentFrame = frame;
        assert.equal(processor.process([], outputs), true);
    };
    // id -> [frame, skipped] of every message applied so far.
    const applied = () =>
        new Map(port.posted.filter((m) => m.type === kApplied)
                    .flatMap((m) => m.records.map(([id, frame, , skipped]) => [id, [frame, skipped]])));
    return {send, run, applied};
}

test('a stall that skips frames keeps the distances the page asked for, in what is heard', async () => {
    const kGap = 26368;  // frames skipped after the note-on's quantum, as Chromium skipped them
    const kHeld = 4800;  // 100 ms
    const cases = [
        {name: 'a note-off stamped after its note-on', off: midiAfterMessage(1, [0x90, 69, 0], 0, kHeld / kRate)},
        {
            name: 'a note-off at a frame reckoned from the note-on, sent before the stall',
            off: midiMessage(1, [0x90, 69, 0], {frame: kHeld, skipped: 0})
        },
        {
            name: 'a note-off reckoned before the stall, arriving after it',
            off: midiMessage(1, [0x90, 69, 0], {frame: kHeld, skipped: 0}),
            late: true
        },
    ];
    for (const c of cases) {
        const {send, run, applied} = await makeProcessor();
        send(midiMessage(0, [0x90, 69, 127]));
        if (!c.late)
            send(c.off);
        run(0);
        // The context moves on by kGap frames without calling the processor.
        let frame = kQuantum + kGap;
        if (c.late) {
            // The note-off comes once the processor has counted the gap.
            run(frame);
            frame += kQuantum;
            send(c.off);
        }
        for (; frame < kQuantum + kGap + 2 * kHeld; frame += kQuantum)
            run(frame);
        const [onFrame, onSkipped] = applied().get(0);
        const [offFrame, offSkipped] = applied().get(1) ?? [null, null];
        assert.deepEqual([onFrame, onSkipped], [0, 0], c.name);
        assert.equal(offSkipped, kGap, c.name);
        assert.equal(
            (offFrame - offSkipped) - (onFrame - onSkipped), kHeld, `${c.name}: off at context frame ${offFrame}`);
    }
});

test('a frame sent after a stall without a count of skipped frames is the context\'s own', async () => {
    const {send, run, applied} = await makeProcessor();
    send(midiMessage(0, [0x90, 69, 127]));
    run(0);
    run(9600);  // 9472 frames skipped
    send(midiMessage(1, [0x90, 69, 0], {frame: 12800}));
    for (let frame = 9600 + kQuantum; frame < 12800 + 2 * kQuantum; frame += kQuantum)
        run(frame);
    assert.deepEqual(applied().get(1), [12800, 9600 - kQuantum]);
});
