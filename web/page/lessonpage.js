// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The page a pupil hands in, as the desktop prints it: A4 landscape, the
// program's title line, the lesson line (scale, instrument and tempo, and
// the melody file's name on the right), the melody's staff between the
// margins, and lines for the class, the name and the date, the class line's
// blanks filled with who made the melody (年, 組, 番, 名前). It is an element
// that only print media show (files.css hides everything else there); the
// screen stays as it is. Every place is the desktop's, in millimetres from
// the paper's top-left corner, read from the generated layout tables. In a
// corner stands the QR code of the melody's link at this page's address.
//
// The staff is drawn as the desktop draws it: its printed ink as vector
// paths of the same outlines (page.staffInk) in the desktop's staff box
// (page.staff), whose picture ink spans the margins, and over them the notes
// the core's DrawScore draws, as a picture at kPage.staffPrintDpi. Both lie
// in one SVG over the whole paper in millimetres, so that neither is moved
// to a whole pixel.

import {page} from './layout.js';
import {melodyLink, qrCodePath, quietModules} from './share.js';
import {StaffCanvas} from './staffcanvas.js';

export const kPage = Object.freeze({
    ...page,
    staffPrintDpi: 300,  // the staff is drawn afresh at this resolution at most
});

// The staff picture's size in pixels, the core's.
export const kStaffPicture = page.staffPicture;
const kMmPerInch = 25.4;
const kCssPxPerMm = 96 / kMmPerInch;

// The staff picture's resolution on the printed page: the picture's pixels
// scaled to kPage.staffPrintDpi across the staff's width.
export const kPrintRatio = (kPage.staffPrintDpi * kPage.staff.width) / kMmPerInch / kStaffPicture.width;

const mm = (v) => `${v}mm`;
const place = (element, {x, y, width, height}) =>
    Object.assign(element.style, {left: mm(x), top: mm(y), width: mm(width), height: mm(height)});

// The lesson line's text for `options` ({scale, instrument, quarterMs}, the
// scale and instrument as the core's values), as the desktop's sheet prints
// it: the core's lessonLine, from `core` (loadCore()'s module).
export function lessonText(options, core) {
    return core.lessonLine(options.scale, options.instrument, options.quarterMs);
}

// A canvas of the staff picture at `ratio` device pixels per picture pixel
// with `lesson`'s melody drawn on it by the core's DrawScore. `background`
// is a decoded image of the staff picture (any size: it is scaled), or null
// for the notes alone on a transparent canvas.
export function drawStaff(lesson, background, ratio = 1) {
    const canvas = document.createElement('canvas');
    canvas.width = Math.round(kStaffPicture.width * ratio);
    canvas.height = Math.round(kStaffPicture.height * ratio);
    const context = canvas.getContext('2d');
    if (background) {
        context.imageSmoothingQuality = 'high';
        context.drawImage(background, 0, 0, canvas.width, canvas.height);
    }
    const notes = document.createElement('canvas');
    const staff = new StaffCanvas(notes);
    notes.width = canvas.width;
    notes.height = canvas.height;
    staff.pictureSize = {...kStaffPicture};
    lesson.drawOn(staff);
    context.drawImage(notes, 0, 0);
    return canvas;
}

// The print-only element, made once and appended to the body. `form` gives
// the faces, the title's layout and blinkBaseline. `id` is the element's id:
// the lesson's one page has it, a class's sheets (one a pupil) have none.
export class LessonPage {
    constructor(form, {id = 'lessonpage'} = {}) {
        const L = form.layout;
        this.form = form;
        this.element = document.createElement('section');
        this.element.className = 'lessonpage';
        if (id)
            this.element.id = id;
        this.element.setAttribute('aria-hidden', 'true');
        Object.assign(this.element.style, {width: mm(kPage.widthMm), height: mm(kPage.heightMm)});

        const title = document.createElement('div');
        title.className = 'title';
        title.textContent = L.label1.text;
        place(title, kPage.title);
        Object.assign(title.style, {
            fontFamily: form.faces.gothic,
            fontSize: mm(kPage.title.height * kPage.titleTextShare),
            color: L.label1.colour ? `rgb(${L.label1.colour.slice(0, 3).join(', ')})` : 'black',
        });

        this.lessonLine = document.createElement('div');
        this.lessonLine.className = 'lessonline';
        place(this.lessonLine, kPage.lessonLine);
        Object.assign(this.lessonLine.style, {
            fontFamily: form.faces.gothic,
            fontSize: mm(kPage.lessonLine.height * kPage.lessonTextShare),
        });
        this.lesson = document.createElement('span');
        this.fileName = document.createElement('span');
        this.lessonLine.append(this.lesson, this.fileName);

        this.staff = this.makeStaff();

        this.writingLines = [[kPage.classLineYMm, kPage.classLine], [kPage.dateLineYMm, kPage.dateLine]].map(
            ([baselineMm, parts]) => this.makeWritingLine(baselineMm, parts));
        this.element.append(this.staff, title, this.lessonLine, ...this.writingLines.map((w) => w.row));
        document.body.append(this.element);
    }

    // The SVG of the staff: the paper in millimetres, whole CSS pixels wide
    // and high (an SVG's box is drawn at whole pixels), the staff box in
    // picture pixels within it. Its `notes` image takes the notes' picture.
    makeStaff() {
        const kSvg = 'http://www.w3.org/2000/svg';
        const svg = document.createElementNS(kSvg, 'svg');
        svg.classList.add('staff');
        const [widthPx, heightPx] = [kPage.widthMm, kPage.heightMm].map((v) => Math.ceil(v * kCssPxPerMm));
        svg.setAttribute('viewBox', `0 0 ${widthPx / kCssPxPerMm} ${heightPx / kCssPxPerMm}`);
        Object.assign(svg.style, {left: '0', top: '0', width: `${widthPx}px`, height: `${heightPx}px`});
        const box = document.createElementNS(kSvg, 'g');
        const {x, y, width, height} = kPage.staff;
        box.setAttribute(
            'transform',
            `translate(${x} ${y}) ` +
                `scale(${width / kStaffPicture.width} ${height / kStaffPicture.height})`);
        const rgb = ([r, g, b]) => `rgb(${r}, ${g}, ${b})`;
        const paper = document.createElementNS(kSvg, 'rect');
        Object.entries({width: kStaffPicture.width, height: kStaffPicture.height, fill: rgb(kPage.staffPaperColour)})
            .forEach(([name, value]) => paper.setAttribute(name, value));
        box.append(paper);
        for (const {rule, d} of kPage.staffInk) {
            const path = document.createElementNS(kSvg, 'path');
            path.setAttribute('d', d);
            path.setAttribute('fill', rgb(kPage.staffInkColour));
            path.setAttribute('fill-rule', rule);
            box.append(path);
        }
        this.notes = document.createElementNS(kSvg, 'image');
        Object.entries({width: kStaffPicture.width, height: kStaffPicture.height, preserveAspectRatio: 'none'})
            .forEach(([name, value]) => this.notes.setAttribute(name, value));
        box.append(this.notes);
        svg.append(box);
        // The melody's link as a QR code in the bottom right corner
        // (page.linkCode, its light margin within), drawn by update().
        this.code = document.createElementNS(kSvg, 'path');
        this.code.classList.add('linkcode');
        this.code.setAttribute('fill', 'black');
        this.code.setAttribute('shape-rendering', 'crispEdges');
        svg.append(this.code);
        return svg;
    }

    // One writing line: its parts left to right from the left margin, a
    // blank's line centred on the captions' baseline `baselineMm`, the gaps
    // as the desktop's (kPage.captionGapMm beside a blank, else
    // kPage.fieldGapMm), a blank of length 0 running to the right margin.
    makeWritingLine(baselineMm, parts) {
        const row = document.createElement('div');
        row.className = 'writingline';
        Object.assign(row.style, {
            left: mm(kPage.marginMm),
            width: mm(kPage.textWidthMm),
            fontFamily: this.form.faces.mincho,
            fontSize: mm(kPage.writingTextMm),
        });
        const blanks = [];
        parts.forEach((part, i) => {
            const item = document.createElement('span');
            if (i > 0) {
                const besideBlank = part.caption === null || parts[i - 1].caption === null;
                item.style.marginLeft = mm(besideBlank ? kPage.captionGapMm : kPage.fieldGapMm);
            }
            if (part.caption !== null) {
                item.className = 'writingcaption';
                item.textContent = part.caption;
            } else {
                item.className = 'writingblank';
                Object.assign(item.style, {
                    flex: part.blankMm > 0 ? `0 0 ${mm(part.blankMm)}` : '1 1 0',
                    borderBottomWidth: mm(kPage.linePenMm),
                });
                item.fill = document.createElement('span');
                item.fill.className = part.blankMm > 0 ? 'writingfill short' : 'writingfill';
                item.fill.style.bottom = mm(kPage.fillAboveLineMm);
                if (part.blankMm <= 0)
                    item.fill.style.left = mm(kPage.captionGapMm);
                item.append(item.fill);
                blanks.push(item);
            }
            row.append(item);
        });
        return {row, baselineMm, blanks};
    }

    // Places the writing lines by where Blink puts the captions' baseline.
    placeWritingLines() {
        const fontPx = kPage.writingTextMm * kCssPxPerMm;
        const baselineMm = this.form.blinkBaseline(this.form.faces.mincho, fontPx) / kCssPxPerMm;
        for (const {row, baselineMm: lineMm, blanks} of this.writingLines) {
            row.style.top = mm(lineMm - baselineMm);
            for (const blank of blanks)
                blank.style.height = mm(baselineMm - kPage.linePenMm / 2);
        }
    }

    // Draws the page afresh for `lesson`'s melody, its options and who made
    // it, and the melody file's name `fileName` (none when empty), with the
    // melody's link (without the pupil's name, which the sheet has lines
    // for) as a QR code, the link to the lesson at `site` (by default this
    // page's address); synchronous, so that it can run in a beforeprint
    // handler.
    update(lesson, fileName = '', site = undefined) {
        const code = lesson.core.qrCode(melodyLink(lesson, null, site));
        const {x, y, width} = kPage.linkCode;
        this.code.setAttribute('d', code ? qrCodePath(code, x, y, width / (code.size + 2 * quietModules)) : '');
        this.lesson.textContent = lessonText(lesson.options(), lesson.core);
        this.fileName.textContent = fileName ?? '';
        const pupil = lesson.pupil();
        const fills = [pupil.grade, pupil.group, pupil.number, pupil.name];
        this.writingLines[0].blanks.forEach((blank, i) => {
            blank.fill.textContent = fills[i] ?? '';
        });
        this.placeWritingLines();
        const canvas = drawStaff(lesson, null, kPrintRatio);
        this.notes.setAttribute('href', canvas.toDataURL('image/png'));
    }
}
