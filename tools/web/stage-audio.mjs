#!/usr/bin/env node
// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Lays out the page's sound files under OUT (the build uses build/web):
//   OUT/audio/     web/audio/*.js and FluidSynth's libfluidsynth-*.js
//   OUT/licenses/  web/licenses/*
// The soundfont, OUT/onkai.sf2, is made by tools/web/cut-soundfont.mjs.
//
//   node tools/web/stage-audio.mjs OUT

import {copyFileSync, mkdirSync, readdirSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {kFluidSynthFile, kFluidSynthPath} from './fluidsynth-node.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

export function stageAudio(out) {
    const audio = join(out, 'audio');
    const licenses = join(out, 'licenses');
    mkdirSync(audio, {recursive: true});
    mkdirSync(licenses, {recursive: true});
    for (const name of readdirSync(join(root, 'web', 'audio'))) {
        if (name.endsWith('.js'))
            copyFileSync(join(root, 'web', 'audio', name), join(audio, name));
    }
    copyFileSync(kFluidSynthPath, join(audio, kFluidSynthFile));
    for (const name of readdirSync(join(root, 'web', 'licenses'))) {
        copyFileSync(join(root, 'web', 'licenses', name), join(licenses, name));
    }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
    if (process.argv.length !== 3) {
        console.error('usage: stage-audio.mjs OUT');
        process.exitCode = 2;
    } else {
        stageAudio(process.argv[2]);
    }
}
