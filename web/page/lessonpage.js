// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The page a pupil hands in, as the desktop prints it: A4 landscape, the
// program's title line, the melody's staff across the page, and lines for
// the name and the date. It is an element that only print media show
// (files.css hides everything else there); the screen stays as it is.
// Every place is in millimetres from the paper's top-left corner, the same
// numbers as the desktop's lesson page.

import {StaffCanvas} from './staffcanvas.js';
import * as strings from './strings.js';

export const kPage = (() => {
    const widthMm = 297;
    const heightMm = 210;
    const marginMm = 15;
    const inner = widthMm - 2 * marginMm;
    const writeLineYMm = 150;
    return Object.freeze({
        widthMm, heightMm,
        title: {x: marginMm, y: marginMm, width: inner, height: 16},
        // The staff keeps the picture's proportions (1390 x 250) across the page.
        staff: {x: marginMm, y: 45, width: inner, height: (inner * 250) / 1390},
        name: {x: marginMm, y: writeLineYMm - 10, width: 150, height: 10},
        date: {x: marginMm + 170, y: writeLineYMm - 10, width: 97, height: 10},
        linePenMm: 0.35,
        staffPrintDpi: 300,  // the staff is drawn afresh at this resolution at most
        titleEm: 0.8,  // the title's face, of its box's height
        writeEm: 0.6,  // the captions' face, of their box's height
    });
})();

export const kStaffPicture = Object.freeze({width: 1390, height: 250});
const kMmPerInch = 25.4;

// The staff picture's resolution on the printed page: the picture's pixels
// scaled to kPage.staffPrintDpi across the staff's width.
export const kPrintRatio = (kPage.staffPrintDpi * kPage.staff.width) / kMmPerInch / kStaffPicture.width;

const mm = (v) => `${v}mm`;
const place = (element, {x, y, width, height}) =>
    Object.assign(element.style, {left: mm(x), top: mm(y), width: mm(width), height: mm(height)});

// A canvas of the staff picture at `ratio` device pixels per picture pixel
// with `lesson`'s melody drawn on it by the core's DrawScore. `background`
// is a decoded image of the staff picture (any size: it is scaled).
export function drawStaff(lesson, background, ratio = 1) {
    const canvas = document.createElement('canvas');
    canvas.width = Math.round(kStaffPicture.width * ratio);
    canvas.height = Math.round(kStaffPicture.height * ratio);
    const context = canvas.getContext('2d');
    context.imageSmoothingQuality = 'high';
    context.drawImage(background, 0, 0, canvas.width, canvas.height);
    const notes = document.createElement('canvas');
    const staff = new StaffCanvas(notes);
    notes.width = canvas.width;
    notes.height = canvas.height;
    staff.pictureSize = {...kStaffPicture};
    lesson.drawOn(staff);
    context.drawImage(notes, 0, 0);
    return canvas;
}

// The print-only element, made once and appended to the body.
export class LessonPage {
    constructor(form) {
        const L = form.layout;
        this.element = document.createElement('section');
        this.element.id = 'lessonpage';
        this.element.setAttribute('aria-hidden', 'true');
        Object.assign(this.element.style, {width: mm(kPage.widthMm), height: mm(kPage.heightMm)});

        const title = document.createElement('div');
        title.className = 'title';
        title.textContent = L.label1.text;
        place(title, kPage.title);
        Object.assign(title.style, {
            fontFamily: form.faces.gothic,
            fontSize: mm(kPage.title.height * kPage.titleEm),
            color: L.label1.colour ? `rgb(${L.label1.colour.slice(0, 3).join(', ')})` : 'black',
        });

        this.staff = document.createElement('img');
        this.staff.className = 'staff';
        this.staff.alt = '';
        place(this.staff, kPage.staff);

        const lines = [[kPage.name, strings.lessonPage.name], [kPage.date, strings.lessonPage.date]]
            .map(([box, caption]) => {
                const line = document.createElement('div');
                line.className = 'writeline';
                line.textContent = caption;
                // The pen is centred on the box's bottom edge, as drawn on
                // the desktop's page.
                place(line, {...box, y: box.y + kPage.linePenMm / 2});
                Object.assign(line.style, {
                    fontFamily: form.faces.mincho,
                    fontSize: mm(box.height * kPage.writeEm),
                    borderBottomWidth: mm(kPage.linePenMm),
                });
                return line;
            });
        this.element.append(title, this.staff, ...lines);
        document.body.append(this.element);
    }

    // Draws the melody afresh; synchronous, so that it can run in a
    // beforeprint handler.
    update(lesson, background) {
        const canvas = drawStaff(lesson, background, kPrintRatio);
        this.staff.src = canvas.toDataURL('image/png');
    }
}
