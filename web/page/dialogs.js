// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The page's small modal boxes, in the form's colours and Gothic face with
// the desktop style's push buttons: a message box, a chooser of one among a
// few buttons, and a box asking for a file name. Each is a <dialog> made
// when asked and removed when it closes; the returned promise settles then.
// Escape closes a box as its cancel button does. Sizes follow the form's
// scale, as its controls do, but never below kMinScale so that the text
// stays readable on a phone.

import * as strings from './strings.js';

const kMinScale = 0.75;
const kTextPx = 16;  // as the form's push buttons' captions

const rgb = ([r, g, b]) => `rgb(${r}, ${g}, ${b})`;

// An empty box in the form's look with `title` as its heading; shown by
// the caller (showModal) and removed by it.
export function makeBox(form, title) {
    const box = document.createElement('dialog');
    box.className = 'onkaibox';
    const scale = Math.max(kMinScale, form.scale);
    box.style.fontFamily = form.faces.gothic;
    box.style.fontSize = `${Math.round(kTextPx * scale)}px`;
    box.style.backgroundColor = rgb(form.layout.backColour);
    box.style.setProperty('--style-outline', getComputedStyle(form.root).getPropertyValue('--style-outline'));
    const heading = document.createElement('h2');
    heading.textContent = title;
    box.append(heading);
    return box;
}

export function makeButton(caption) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'push';
    button.textContent = caption;
    return button;
}

function paragraphs(text) {
    return text.split('\n').map((line) => {
        const p = document.createElement('p');
        p.textContent = line;
        return p;
    });
}

// Shows `box` modally; resolves with the value its close(value) was given
// (cancelValue on Escape), then removes it. A button's close resolves at
// once: the box's close event comes in a task of its own, and a key pressed
// before it would still find the box's task under way.
function run(box, cancelValue, focus) {
    return new Promise((resolve) => {
        let value = cancelValue;
        box.closeWith = (v) => {
            value = v;
            box.close();
            resolve(value);
        };
        box.addEventListener('cancel', () => {
            value = cancelValue;
        });
        box.addEventListener('close', () => {
            box.remove();
            resolve(value);
        });
        document.body.append(box);
        box.showModal();
        focus?.focus();
    });
}

// A message with an OK button. `text` may hold line breaks.
export function showMessage(form, {title, text, role = 'alertdialog'}) {
    const box = makeBox(form, title);
    box.setAttribute('role', role);
    const ok = makeButton(strings.files.ok);
    ok.addEventListener('click', () => box.closeWith(true));
    const row = document.createElement('div');
    row.className = 'buttons';
    row.append(ok);
    box.append(...paragraphs(text), row);
    return run(box, true, ok);
}

// One button per choice and a cancel button; resolves with the chosen
// index, or -1 when cancelled.
export function choose(form, {title, text, choices}) {
    const box = makeBox(form, title);
    const list = document.createElement('div');
    list.className = 'choices';
    choices.forEach((caption, i) => {
        const button = makeButton(caption);
        button.addEventListener('click', () => box.closeWith(i));
        list.append(button);
    });
    const cancel = makeButton(strings.files.cancel);
    cancel.addEventListener('click', () => box.closeWith(-1));
    const row = document.createElement('div');
    row.className = 'buttons';
    row.append(cancel);
    box.append(list, ...(text ? paragraphs(text) : []), row);
    return run(box, -1, list.firstChild);
}

// A question with three buttons, `yes`, `no` and `cancel` in that order;
// resolves with 'yes', 'no' or 'cancel' (also on Escape).
export function askThree(form, {title, text, yes, no, cancel}) {
    const box = makeBox(form, title);
    box.setAttribute('role', 'alertdialog');
    const row = document.createElement('div');
    row.className = 'buttons';
    const buttons = [[yes, 'yes'], [no, 'no'], [cancel, 'cancel']].map(([caption, value]) => {
        const button = makeButton(caption);
        button.dataset.answer = value;
        button.addEventListener('click', () => box.closeWith(value));
        return button;
    });
    row.append(...buttons);
    box.append(...paragraphs(text), row);
    return run(box, 'cancel', buttons[0]);
}

// A few text fields, each {label, value}, and `confirm` and cancel buttons;
// resolves with the fields' values (trimmed) or null when cancelled.
// `confirm` can be pressed only while valid(values) holds.
export function askFields(form, {title, fields, confirm, valid = () => true}) {
    const box = makeBox(form, title);
    const form_ = document.createElement('form');
    form_.method = 'dialog';
    form_.className = 'fields';
    const inputs = fields.map(({label, value}) => {
        const field = document.createElement('input');
        field.type = 'text';
        field.value = value;
        field.spellcheck = false;
        const caption = document.createElement('label');
        caption.append(label, field);
        form_.append(caption);
        return field;
    });
    const values = () => inputs.map((field) => field.value.trim());
    const ok = makeButton(confirm);
    ok.type = 'submit';
    const check = () => {
        ok.disabled = !valid(values());
    };
    inputs.forEach((field) => field.addEventListener('input', check));
    check();
    const cancel = makeButton(strings.files.cancel);
    cancel.addEventListener('click', () => box.closeWith(null));
    const row = document.createElement('div');
    row.className = 'buttons';
    row.append(ok, cancel);
    form_.append(row);
    form_.addEventListener('submit', (event) => {
        event.preventDefault();
        if (valid(values()))
            box.closeWith(values());
    });
    box.append(form_);
    return run(box, null, inputs[0]);
}

// A file name, proposed as `proposed`; resolves with the name given
// (trimmed, never empty) or null when cancelled.
export function askName(form, {title, label, proposed, confirm}) {
    const box = makeBox(form, title);
    const field = document.createElement('input');
    field.type = 'text';
    field.value = proposed;
    field.spellcheck = false;
    const caption = document.createElement('label');
    caption.append(label, field);
    const fields = document.createElement('form');
    fields.method = 'dialog';
    const ok = makeButton(confirm);
    ok.type = 'submit';
    const cancel = makeButton(strings.files.cancel);
    cancel.addEventListener('click', () => box.closeWith(null));
    const row = document.createElement('div');
    row.className = 'buttons';
    row.append(ok, cancel);
    fields.append(caption, row);
    fields.addEventListener('submit', (event) => {
        event.preventDefault();
        const name = field.value.trim();
        if (name)
            box.closeWith(name);
    });
    box.append(fields);
    const shown = run(box, null, field);
    field.select();
    return shown;
}
