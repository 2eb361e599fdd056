// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Who uses this device: the 名前 button opens a box with 年, 組, 番 and 名前,
// and what is entered is kept in this browser's localStorage only (nothing
// is sent anywhere). The lesson's melody carries the entry unless it came
// from a file with names of its own (see the core's MelodyPupil); a save
// writes the melody's names into its file, and the printed page and the
// offered file names are made from them.

import {askFields} from './dialogs.js';
import * as strings from './strings.js';

// The localStorage key of the entry, kept as {grade, group, number, name}.
export const kPupilStorageKey = 'onkai.pupil';

function storedEntry() {
    try {
        return JSON.parse(localStorage.getItem(kPupilStorageKey) ?? 'null');
    } catch {
        return null;  // storage refused (a private window's policy) or spoiled
    }
}

// Gives the lesson the stored entry and adds the 名前 button at its place
// in the free area; returns the button. `tables` gives its caption. An entry
// that is stored but no pupil's text (edited by hand) is left unused.
export function connectPupil({form, lesson, tables}) {
    const stored = storedEntry();
    if (stored)
        lesson.setDevicePupil(stored);

    const button = form.makePushButton(
        form.layout.classButtons[0],
        {name: strings.pupil.name, tip: strings.pupil.tip, caption: tables.classButtonCaptions[0]});
    form.root.append(button);
    const entry = form.entries[form.entries.length - 1];
    entry.apply(form.map(entry.design));

    const parts = ['grade', 'group', 'number', 'name'];
    const toEntry = (values) => Object.fromEntries(parts.map((part, i) => [part, values[i]]));
    let asking = false;
    button.addEventListener('click', async () => {
        if (asking || document.querySelector('dialog[open]'))
            return;
        asking = true;
        try {
            const now = lesson.devicePupil();
            const values = await askFields(form, {
                title: tables.classButtonCaptions[0],
                fields: strings.pupil.fields.map((label, i) => ({label, value: now[parts[i]]})),
                confirm: strings.pupil.ok,
                valid: (v) => lesson.isPupilName(toEntry(v)),
            });
            if (!values || !lesson.setDevicePupil(toEntry(values)))
                return;
            try {
                localStorage.setItem(kPupilStorageKey, JSON.stringify(toEntry(values)));
            } catch {
                // Kept for this page only where the browser keeps nothing.
            }
        } finally {
            asking = false;
        }
    });
    return button;
}
