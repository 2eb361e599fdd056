// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// What the web edition plays, taken from the core's tables as the build
// prints them (build/web/layout.js, from tools/web/webtables): the soundfont
// cut keeps exactly these presets and keys, and the checks play each of them.
// A row added to the core's instruments is cut and checked with no change here.

import {existsSync} from 'node:fs';
import {fileURLToPath} from 'node:url';

const kTablesUrl = new URL('../../build/web/layout.js', import.meta.url);
if (!existsSync(fileURLToPath(kTablesUrl)))
    throw new Error(`${fileURLToPath(kTablesUrl)} is missing: build the site first (tools/build-web.sh)`);
const {tables} = await import(kTablesUrl.href);

// program: the program change's data byte (General MIDI number - 1) in bank
// 0, or null for the instrument the synthesizer plays with no program change;
// preset: the soundfont preset the cut keeps for it.
export const kInstruments = Object.freeze(tables.instruments.map((i) => Object.freeze({
    name: i.name,
    program: i.sendsProgramChange ? i.gmProgram - 1 : null,
    preset: i.gmProgram - 1,
})));

// Every key the lesson can sound, ascending.
export const kKeys = Object.freeze([...tables.keys]);

export const kChannel = 0;  // MIDI channel 1
export const kNoteOnStatus = 0x90 | kChannel;
export const kProgramChangeStatus = 0xc0 | kChannel;
export const kSoundingVelocity = 127;

// The messages that choose instrument on a synthesizer fresh from reset.
export function selectMessages(instrument) {
    return instrument.program === null ? [] : [[kProgramChangeStatus, instrument.program]];
}

export const kDefaultSource = '/usr/share/sounds/sf2/FluidR3_GM.sf2';
