// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Mouse, touch and keyboard, all turned into the lesson's few calls. A
// button acts on its `click` event only: one per mouse click, one per tap
// (the mouse events a browser emulates after a tap make no second click),
// one per Space or Enter, so nothing acts twice.

import {gridIndex, kGridButtonCount, kRowCount, kSlotCount, rowOfIndex, slotOfIndex} from './form.js';
import {tables} from './layout.js';

// The steps ２小節再生 and ４小節再生 play, the lesson plan's.
export const kTwoBarSteps = tables.playSteps.twoBars;
export const kFourBarSteps = tables.playSteps.fourBars;

// Ctrl + key: what it presses.
const kShortcuts = Object.freeze({'2': 'command2', '4': 'command3', 'r': 'command1'});

// Wires `form` to `target()`, which returns the lesson to call (or null: then
// presses do nothing); 終了 calls `onExit()` instead.
export function connectInput(form, target, onExit) {
    const call = (method, ...args) => {
        const lesson = target();
        if (lesson)
            lesson[method](...args);
    };
    form.command1.addEventListener('click', () => call('reset'));
    form.command2.addEventListener('click', () => call('play', kTwoBarSteps));
    form.command3.addEventListener('click', () => call('play', kFourBarSteps));
    form.command5.addEventListener('click', () => onExit());
    form.gridButtons.forEach((button, index) => button.addEventListener('click', () => call('click', index)));

    // Enter picks once per press: held down it does not repeat.
    form.root.addEventListener('keydown', (event) => {
        if (event.key === 'Enter' && event.repeat && event.target.closest?.('button.face'))
            event.preventDefault();
    });
    for (const button of form.gridButtons)
        button.addEventListener('keydown', (event) => moveOverGrid(form, button, event));

    document.addEventListener('keydown', (event) => {
        if (!event.ctrlKey || event.altKey || event.metaKey || event.shiftKey)
            return;
        const name = kShortcuts[event.key.toLowerCase()];
        if (!name)
            return;
        event.preventDefault();  // Ctrl+R would reload the page
        if (!event.repeat)
            form[name].click();
    });

    // Alt and a list's letter, which its caption shows (音階(S)), focus that
    // list, as on the desktop; by the key's place, whatever the keyboard's
    // language.
    document.addEventListener('keydown', (event) => {
        if (!event.altKey || event.ctrlKey || event.metaKey || event.shiftKey)
            return;
        const i = (form.listKeys ?? []).findIndex((key) => event.code === `Key${key}`);
        if (i < 0)
            return;
        event.preventDefault();
        form.lists[i].focus({preventScroll: true});
    });

    // iOS Safari gives buttons their :active (pressed) look only while some
    // touch listener is registered.
    form.root.addEventListener('touchstart', () => {}, {passive: true});
}

function moveOverGrid(form, button, event) {
    if (event.ctrlKey || event.altKey || event.metaKey || event.shiftKey)
        return;
    const index = Number(button.dataset.index);
    let slot = slotOfIndex(index);
    let row = rowOfIndex(index);
    switch (event.key) {
        case 'ArrowUp':
            row = Math.max(0, row - 1);
            break;
        case 'ArrowDown':
            row = Math.min(kRowCount - 1, row + 1);
            break;
        case 'ArrowLeft':
            slot = Math.max(0, slot - 1);
            break;
        case 'ArrowRight':
            slot = Math.min(kSlotCount - 1, slot + 1);
            break;
        default:
            return;
    }
    event.preventDefault();
    const next = gridIndex(slot, row);
    if (next >= 0 && next < kGridButtonCount)
        form.gridButtons[next].focus({preventScroll: true});
}
