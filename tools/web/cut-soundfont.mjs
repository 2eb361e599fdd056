#!/usr/bin/env node
// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Cuts the General MIDI soundfont down to what the web edition plays (the
// presets and keys of tools/web/instruments.mjs, every velocity), writes it,
// and checks the result through js-synthesizer's FluidSynth, the synthesizer
// the page plays through:
//   - every instrument's every key sounds within kToleranceCents of equal
//     temperament (A4 = 440 Hz); the table of measured deviations is printed;
//   - some notes render sample for sample the same from the cut as from the
//     whole soundfont.
// Exits 1 when a check fails, naming the instrument and key; 2 on bad usage.
//
//   node tools/web/cut-soundfont.mjs OUT.sf2 [--source FONT.sf2] [--no-check]

import {readFileSync, writeFileSync} from 'node:fs';
import {gzipSync} from 'node:zlib';
import {SoundBankLoader, SpessaLog} from 'spessasynth_core';
import {renderFrames} from './fluidsynth-node.mjs';
import {cents, estimateF0, keyFrequency} from './pitch.mjs';
import {kDefaultSource, kInstruments, kKeys, kNoteOnStatus, kSoundingVelocity, selectMessages,} from './instruments.mjs';

const kSampleRate = 48000;
// Largest deviation from equal temperament, in cents, that a note may show.
// The estimate is good to a fraction of a cent on these steady notes, and
// the same render gives the same figure every time. FluidR3's piano, koto
// and shamisen measure within 4.2 cents; its one shakuhachi sample, a breathy
// recording played over the whole range, measures 3 to 11 cents flat in the
// whole soundfont just as in the cut, and the desktop plays it so. Any fault
// the cut could bring (a lost tuning generator, a wrong root key or zone, a
// sample played at the wrong rate) is 100 cents or more off, a semitone.
const kToleranceCents = 5;
const kToleranceCentsFor = new Map([['shakuhachi', 12]]);
const toleranceFor = (instrument) => kToleranceCentsFor.get(instrument.name) ?? kToleranceCents;
const kNoteFrames = 0.6 * kSampleRate;    // a held note's render
const kWindowStart = 0.15 * kSampleRate;  // past the attack
const kWindowFrames = 0.3 * kSampleRate;
// Notes compared between the cut and the whole soundfont.
const kIdentityKeys = [60, 67, 74];

function parseArguments(argv) {
    const options = {source: kDefaultSource, check: true, out: null};
    for (let i = 0; i < argv.length; ++i) {
        if (argv[i] === '--source' && i + 1 < argv.length)
            options.source = argv[++i];
        else if (argv[i] === '--no-check')
            options.check = false;
        else if (!argv[i].startsWith('--') && options.out === null)
            options.out = argv[i];
        else
            return null;
    }
    return options.out === null ? null : options;
}

// The cut soundfont's bytes.
function cutSoundfont(sourceBytes) {
    SpessaLog.infoEnabled = false;
    SpessaLog.groupEnabled = false;
    const bank = SoundBankLoader.fromArrayBuffer(
        sourceBytes.buffer.slice(sourceBytes.byteOffset, sourceBytes.byteOffset + sourceBytes.byteLength));
    const wanted = new Set(kInstruments.map((i) => i.preset));
    const everyVelocity = new Set(Array.from({length: 127}, (_, i) => i + 1));
    const keep = new Map();
    for (const preset of bank.presets) {
        if (preset.isGMGSDrum || preset.bankMSB !== 0 || preset.bankLSB !== 0)
            continue;
        if (!wanted.has(preset.program))
            continue;
        keep.set(preset, new Map(kKeys.map((key) => [key, everyVelocity])));
    }
    const missing = [...wanted].filter((p) => ![...keep.keys()].some((k) => k.program === p));
    if (missing.length > 0)
        throw new Error(`the soundfont has no bank 0 program ${missing.join(', ')}`);
    bank.trim(keep);
    const out = bank.writeSF2({writeDefaultModulators: false, writeExtendedLimits: false});
    return {
        bytes: new Uint8Array(out),
        presets: bank.presets.map((p) => `${p.program} ${p.name}`),
        samples: bank.samples.length,
    };
}

function noteEvents(instrument, key) {
    return [
        ...selectMessages(instrument).map((bytes) => ({frame: 0, bytes})),
        {frame: 0, bytes: [kNoteOnStatus, key, kSoundingVelocity]},
    ];
}

function mono({left, right}) {
    const sum = new Float32Array(left.length);
    for (let i = 0; i < left.length; ++i)
        sum[i] = left[i] + right[i];
    return sum;
}

// Measured deviation in cents for every instrument and key.
async function measurePitch(font) {
    const rows = [];
    for (const instrument of kInstruments) {
        const deviations = [];
        for (const key of kKeys) {
            const sound = mono(await renderFrames(font, noteEvents(instrument, key), kNoteFrames, kSampleRate));
            const f0 = estimateF0(sound, kSampleRate, kWindowStart, kWindowFrames, {minHz: 100});
            deviations.push(cents(f0, keyFrequency(key)));
        }
        rows.push({instrument, deviations});
    }
    return rows;
}

function printPitchTable(rows) {
    const pad = (s, n) => ` ${String(s).padStart(n - 1)}`;
    console.log('pitch deviation in cents from equal temperament (A4 = 440 Hz)');
    console.log(`${'key'.padEnd(11)}${kKeys.map((k) => pad(k, 8)).join('')}`);
    for (const {instrument, deviations} of rows) {
        const cells = deviations.map((d) => pad(Number.isFinite(d) ? d.toFixed(2) : 'none', 8));
        console.log(`${instrument.name.padEnd(11)}${cells.join('')}   (tolerance ${toleranceFor(instrument)})`);
    }
}

// Notes of the cut that differ from the whole soundfont's, as text.
async function compareWithSource(cut, source) {
    const differences = [];
    for (const instrument of kInstruments) {
        for (const key of kIdentityKeys) {
            const a = await renderFrames(cut, noteEvents(instrument, key), kNoteFrames, kSampleRate);
            const b = await renderFrames(source, noteEvents(instrument, key), kNoteFrames, kSampleRate);
            let differing = 0;
            for (let i = 0; i < kNoteFrames; ++i) {
                if (a.left[i] !== b.left[i] || a.right[i] !== b.right[i])
                    ++differing;
            }
            if (differing > 0)
                differences.push(`${instrument.name} key ${key}: ${differing} frames differ`);
        }
    }
    return differences;
}

async function main() {
    const options = parseArguments(process.argv.slice(2));
    if (!options) {
        console.error('usage: cut-soundfont.mjs OUT.sf2 [--source FONT.sf2] [--no-check]');
        return 2;
    }
    const source = readFileSync(options.source);
    const cut = cutSoundfont(source);
    writeFileSync(options.out, cut.bytes);
    console.log(
        `${options.out}: ${cut.bytes.length} bytes, ${gzipSync(cut.bytes, {level: 9}).length} gzip -9; ` +
        `presets ${cut.presets.join(' / ')}; ${cut.samples} samples (source ${source.length} bytes)`);
    if (!options.check)
        return 0;

    let failed = false;
    const rows = await measurePitch(cut.bytes);
    printPitchTable(rows);
    let worst = {cents: 0};
    for (const {instrument, deviations} of rows) {
        deviations.forEach((d, i) => {
            if (!(Math.abs(d) <= toleranceFor(instrument))) {
                console.error(`FAIL pitch: ${instrument.name} key ${kKeys[i]} is ${d.toFixed(2)} cents off`);
                failed = true;
            }
            if (!(Math.abs(d) <= Math.abs(worst.cents)))
                worst = {cents: d, instrument, key: kKeys[i]};
        });
    }
    console.log(`worst deviation ${worst.cents.toFixed(2)} cents (${worst.instrument?.name} key ${worst.key})`);

    const differences = await compareWithSource(cut.bytes, source);
    for (const d of differences)
        console.error(`FAIL identity: ${d}`);
    if (differences.length === 0) {
        console.log(
            `identical to the whole soundfont: ${kInstruments.length * kIdentityKeys.length} notes, sample for sample`);
    }
    failed ||= differences.length > 0;
    return failed ? 1 : 0;
}

process.exitCode = await main();
