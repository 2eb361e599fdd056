// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// What the web edition plays, one row per instrument: the soundfont cut
// keeps exactly these presets and keys, and the checks play each of them.

// program: the program change's data byte (General MIDI number - 1) in bank 0;
// null for the piano, which plays with no program change.
export const kInstruments = Object.freeze([
  { name: 'piano', program: null, preset: 0 },
  { name: 'koto', program: 107, preset: 107 },
  { name: 'shamisen', program: 106, preset: 106 },
  { name: 'shakuhachi', program: 77, preset: 77 },
]);

export const kLowestKey = 60;
export const kHighestKey = 74;
export const kKeys = Object.freeze(
  Array.from({ length: kHighestKey - kLowestKey + 1 }, (_, i) => kLowestKey + i),
);

export const kChannel = 0; // MIDI channel 1
export const kNoteOnStatus = 0x90 | kChannel;
export const kProgramChangeStatus = 0xc0 | kChannel;
export const kSoundingVelocity = 127;

// The messages that choose instrument on a synthesizer fresh from reset.
export function selectMessages(instrument) {
  return instrument.program === null ? [] : [[kProgramChangeStatus, instrument.program]];
}

export const kDefaultSource = '/usr/share/sounds/sf2/FluidR3_GM.sf2';
