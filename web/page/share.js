// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// 共有: the melody handed in by a link, and a link opened. The button stands
// at the class buttons' second place. Its box gives the link (this page's
// own address, '#', and the fragment the core writes from the melody; the
// fragment never reaches a server), its QR code drawn from the core's
// encoder, a copy button and, where the browser has one, the system's share
// sheet. The pupil's name goes into the link only when 名前も入れる is
// ticked, which it is not at first.
//
// A page opened with such a fragment, or given one later (hashchange), takes
// the address bar's fragment away (so that a reload does not open it again)
// and opens the link's melody through files.js: a link that cannot be read
// says why and changes nothing; over unsaved changes 保存しますか？ is asked
// first.

import {makeBox, makeButton} from './dialogs.js';
import {tables} from './layout.js';
import * as strings from './strings.js';

const kQuietModules = 4;
const kCodeCssPx = 220;  // the QR code's side on screen, margin included

// The page's own address without its fragment, which a link starts with.
export function siteAddress(location = window.location) { return location.href.split('#')[0]; }

// The link of `lesson`'s melody, with `pupil`'s name in it when given.
export function melodyLink(lesson, pupil = null, site = siteAddress()) {
    return `${site}#${lesson.linkFragment(pupil)}`;
}

// Draws `code` (the core's qrCode()) on `canvas`, `modulePx` canvas pixels a
// module, with the light margin the code needs around it.
export function drawQrCode(canvas, code, modulePx) {
    const side = (code.size + 2 * kQuietModules) * modulePx;
    canvas.width = side;
    canvas.height = side;
    const context = canvas.getContext('2d');
    context.fillStyle = '#fff';
    context.fillRect(0, 0, side, side);
    context.fillStyle = '#000';
    for (let y = 0; y < code.size; ++y) {
        for (let x = 0; x < code.size; ++x) {
            if (code.modules[y * code.size + x])
                context.fillRect((x + kQuietModules) * modulePx, (y + kQuietModules) * modulePx, modulePx, modulePx);
        }
    }
}

// `code`'s dark modules as one SVG path, `module` user units a module, its
// light margin starting at (x, y).
export function qrCodePath(code, x, y, module) {
    const parts = [];
    for (let row = 0; row < code.size; ++row) {
        for (let column = 0; column < code.size; ++column) {
            if (code.modules[row * code.size + column]) {
                const left = x + (column + kQuietModules) * module;
                const top = y + (row + kQuietModules) * module;
                parts.push(
                    `M${left.toFixed(3)} ${top.toFixed(3)}h${module.toFixed(3)}v${module.toFixed(3)}` +
                    `h${(-module).toFixed(3)}z`);
            }
        }
    }
    return parts.join('');
}
export const quietModules = kQuietModules;

function showShareBox(form, lesson, pupilName) {
    const box = makeBox(form, strings.share.title);
    box.classList.add('share');
    const tick = document.createElement('input');
    tick.type = 'checkbox';
    tick.checked = false;
    tick.name = 'withName';
    const tickLabel = document.createElement('label');
    tickLabel.append(tick, strings.share.withName);

    const field = document.createElement('input');
    field.type = 'text';
    field.readOnly = true;
    field.spellcheck = false;
    field.name = 'link';
    const fieldLabel = document.createElement('label');
    fieldLabel.append(strings.share.linkLabel, field);

    const canvas = document.createElement('canvas');
    canvas.className = 'qrcode';
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', strings.share.codeLabel);
    // A long address with a long name can be more than a code holds.
    const tooLong = document.createElement('p');
    tooLong.className = 'toolong';
    tooLong.textContent = strings.share.tooLong;
    tooLong.hidden = true;
    const note = document.createElement('p');
    note.textContent = strings.share.note;
    const status = document.createElement('p');
    status.className = 'status';
    status.setAttribute('role', 'status');

    const show = () => {
        const link = melodyLink(lesson, tick.checked ? pupilName() : null);
        field.value = link;
        box.dataset.link = link;
        const code = lesson.core.qrCode(link);
        canvas.hidden = !code;
        tooLong.hidden = !!code;
        if (!code)
            return;
        // Whole device pixels a module, the whole about kCodeCssPx wide.
        const ratio = window.devicePixelRatio || 1;
        const modulePx = Math.max(2, Math.floor((kCodeCssPx * ratio) / (code.size + 2 * kQuietModules)));
        drawQrCode(canvas, code, modulePx);
        canvas.style.width = `${canvas.width / ratio}px`;
        canvas.style.height = `${canvas.height / ratio}px`;
        box.dataset.version = String(code.version);
    };
    tick.addEventListener('change', () => {
        status.textContent = '';
        show();
    });

    const copy = makeButton(strings.share.copy);
    copy.dataset.action = 'copy';
    copy.addEventListener('click', async () => {
        try {
            await navigator.clipboard.writeText(field.value);
            status.textContent = strings.share.copied;
        } catch {
            status.textContent = strings.share.copyFailed;
            field.select();
        }
    });
    const row = document.createElement('div');
    row.className = 'buttons';
    row.append(copy);
    if (typeof navigator.share === 'function') {
        const send = makeButton(strings.share.shareSheet);
        send.dataset.action = 'share';
        send.addEventListener('click', () => {
            navigator.share({title: strings.share.shareTitle, url: field.value}).catch(() => {});
        });
        row.append(send);
    }
    const close = makeButton(strings.share.close);
    close.addEventListener('click', () => box.close());
    row.append(close);

    box.append(tickLabel, fieldLabel, canvas, tooLong, note, status, row);
    box.addEventListener('close', () => box.remove());
    document.body.append(box);
    show();
    box.showModal();
    copy.focus();
    return box;
}

// Adds 共有 to `form` and opens the links the page's address is given.
// `files` is connectFiles' actions (its openLink asks and opens). Returns
// {button, open(), openFromAddress(), opening, pupilName}: openFromAddress()
// resolves with whether a melody was taken, `opening` is the latest such
// promise, and `pupilName()` gives the names the melody carries ({grade,
// group, number, name}: the device's entry, or a file's own), which a
// ticked 名前も入れる puts in the link.
export function connectShare({form, lesson, files, isEnded = () => false}) {
    const rect = form.layout.classButtons[1];
    const button = form.makePushButton(rect, {...strings.share.button, caption: tables.classButtonCaptions[1]});
    button.dataset.webOnly = '';
    form.root.append(button);
    const entry = form.entries[form.entries.length - 1];
    entry.apply(form.map(entry.design));
    const open = () =>
        (document.querySelector('dialog[open]') ? null : showShareBox(form, lesson, () => shared.pupilName()));
    button.addEventListener('click', open);

    const openFromAddress = async () => {
        let fragment = window.location.hash.slice(1);
        if (!fragment)
            return false;
        history.replaceState(history.state, '', siteAddress());
        try {
            fragment = decodeURIComponent(fragment);
        } catch {
            // Left as it is: the core refuses what is not a fragment of its own.
        }
        if (isEnded())
            return false;
        return files.openLink(fragment, () => !isEnded());
    };
    window.addEventListener('hashchange', () => {
        shared.opening = openFromAddress();
    });
    const shared = {button, open, openFromAddress, opening: Promise.resolve(false), pupilName: () => lesson.pupil()};
    return shared;
}
