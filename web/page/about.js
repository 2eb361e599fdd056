// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The about box and its button. The button stands in the form's free area
// for added controls, right of the melody file's buttons, as one of them:
// same size, same gap, scaled with the form. Every component of the site is
// named there with its licence, each linking to the licence file the site
// ships.

import {makeBox, makeButton} from './dialogs.js';
import * as strings from './strings.js';

const inside = (outer, r) => r.x >= outer.x && r.y >= outer.y && r.x + r.width <= outer.x + outer.width &&
    r.y + r.height <= outer.y + outer.height;
const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

// The about button's place in design pixels: one more file button's step to
// the right of the last. Null when it would leave the free area or touch
// another control (then the page has no about button).
export function aboutButtonPlace(layout, others) {
    const [first, second] = layout.fileButtons;
    const last = layout.fileButtons[layout.fileButtons.length - 1];
    const step = second.x - first.x;
    const rect = {x: last.x + step, y: last.y, width: last.width, height: last.height};
    if (!inside(layout.extrasArea, rect) || others.some((other) => overlaps(rect, other)))
        return null;
    return rect;
}

function showAbout(form) {
    const box = makeBox(form, strings.about.title);
    box.classList.add('about');
    box.querySelector('h2').id = 'about-title';
    box.setAttribute('aria-labelledby', 'about-title');
    const intro = document.createElement('p');
    intro.textContent = strings.about.intro;
    const list = document.createElement('dl');
    for (const component of strings.about.components) {
        const term = document.createElement('dt');
        term.textContent = component.name;
        const part = document.createElement('dd');
        part.textContent = component.part;
        const licence = document.createElement('dd');
        const link = document.createElement('a');
        link.href = component.file;
        link.target = '_blank';
        link.rel = 'noopener';
        link.textContent = component.licence;
        licence.append(`${strings.about.licenceLink}: `, link);
        list.append(term, part, licence);
        if (component.source) {
            const source = document.createElement('dd');
            const sourceLink = document.createElement('a');
            sourceLink.href = component.source;
            sourceLink.target = '_blank';
            sourceLink.rel = 'noopener';
            sourceLink.textContent = component.sourceNote;
            source.append(`${strings.about.sourceLink}: `, sourceLink);
            list.append(source);
        }
    }
    const close = makeButton(strings.about.close);
    close.addEventListener('click', () => box.close());
    const row = document.createElement('div');
    row.className = 'buttons';
    row.append(close);
    box.append(intro, list, row);
    box.addEventListener('close', () => box.remove());
    document.body.append(box);
    box.showModal();
    close.focus();
    return box;
}

// Adds the about button to `form` (if there is room for it) and returns it,
// or null.
export function addAboutButton(form) {
    const others = form.entries.map((entry) => entry.design);
    const rect = aboutButtonPlace(form.layout, others);
    if (!rect)
        return null;
    const button = form.makePushButton(rect, strings.about.button);
    // The desktop window has no such button: comparisons with it leave it out.
    button.dataset.webOnly = '';
    form.root.append(button);
    const entry = form.entries[form.entries.length - 1];
    entry.apply(form.map(entry.design));
    button.addEventListener('click', () => showAbout(form));
    return button;
}
