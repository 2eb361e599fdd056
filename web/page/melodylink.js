// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Reading a melody's link, as 共有 makes it: the site's address, '#', and
// the fragment the core writes (core/melodylink.h; its form is in the
// README). For pages that take links pasted or typed:
//
//   import {melodyFromLink} from './melodylink.js';
//   const {melody, error} = melodyFromLink(text);
//
// `text` is a whole link or only its fragment (with or without '#'), blanks
// around it passed over. `melody` is null when the link cannot be read, and
// `error` then says why in Japanese (`errorInEnglish` the same in English);
// otherwise `error` is '' and `melody` is {slots (the 14 choices, 0 none, 1
// to 6 the rows from the top), scale, instrument (indexes into the core's
// tables, layout.js), quarterMs, pupil: {grade, group, number, name} (each
// '' when the link has no name), text (the melody file's text, as 保存
// writes it)}. The module loads the core before it is ready (an import
// waits for it), so the call itself is synchronous.

import {loadCore} from './core/lesson.js';

const core = await loadCore();

export function melodyFromLink(text) { return core.melodyFromLink(String(text)); }

// The QR code of `text`: {version, size, modules (size × size, rows from
// the top, 1 dark)}, or null when it is too long for one.
export function qrCode(text) { return core.qrCode(String(text)); }

// The page's own address without its fragment, which a link starts with.
export function siteAddress(location = window.location) { return location.href.split('#')[0]; }
