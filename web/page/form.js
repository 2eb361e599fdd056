// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Form1 in the page: every control placed from the layout tables, in window
// pixels of the design, and refitted to the viewport as the desktop's form
// scaler does it (one scale for both axes, the form centred, edges rounded to
// whole CSS pixels, fonts to whole pixel sizes). At the design's own size the
// form stands at the viewport's top-left corner, unscaled.
//
// Stacking follows the desktop's order of building (later on top: the grid's
// neighbours overlap by one pixel); the document order is the designed Tab
// order: the staff, 初期画面, the play buttons, the grid, 終了.

import {edgeColours, focusMark, paintFace, paintPanel, pictureSource} from './facebutton.js';
import {layout as designLayout, tables} from './layout.js';
import {StaffCanvas} from './staffcanvas.js';
import * as strings from './strings.js';

// The grid as the tables lay it out: buttons numbered slot by slot, each
// slot's rows from the top.
export const kRowCount = designLayout.rowY.length;
export const kSlotCount = designLayout.slotX.length;
export const kGridButtonCount = kRowCount * kSlotCount;
export const slotOfIndex = (index) => Math.floor(index / kRowCount);
export const rowOfIndex = (index) => index % kRowCount;
export const gridIndex = (slot, row) => kRowCount * slot + row;

// The class lesson's buttons' place of the class view's.
const kClassViewButton = 2;

const rgb = ([r, g, b]) => `rgb(${r}, ${g}, ${b})`;

// A colour made darker as QColor::darker(factor) makes it: its HSV value
// divided by factor / 100, hue and saturation kept.
export function darker([r, g, b], factor) {
    const value = Math.max(r, g, b);
    if (value === 0)
        return [0, 0, 0];
    const scale = Math.round((value * 100) / factor) / value;
    return [r, g, b].map((c) => Math.round(c * scale));
}

// A colour in HSV as QColor holds it: hue in degrees, saturation and value
// 0 to 1; and back to RGB 0 to 255.
function toHsv([r, g, b]) {
    const max = Math.max(r, g, b);
    const min = Math.min(r, g, b);
    const delta = max - min;
    let hue = 0;
    if (delta > 0) {
        if (max === r)
            hue = 60 * (((g - b) / delta + 6) % 6);
        else if (max === g)
            hue = 60 * ((b - r) / delta + 2);
        else
            hue = 60 * ((r - g) / delta + 4);
    }
    return {hue, saturation: max === 0 ? 0 : delta / max, value: max / 255};
}
function fromHsv({hue, saturation, value}) {
    const c = value * saturation;
    const x = c * (1 - Math.abs(((hue / 60) % 2) - 1));
    const m = value - c;
    const sector = Math.floor(hue / 60) % 6;
    const [r, g, b] = [[c, x, 0], [x, c, 0], [0, c, x], [0, x, c], [x, 0, c], [c, 0, x]][sector];
    return [r, g, b].map((v) => Math.round((v + m) * 255));
}
// QColor::lighter(factor): the value times factor / 100; past full value
// the excess is taken off the saturation instead.
function lighter(colour, factor) {
    const hsv = toHsv(colour);
    let value = (hsv.value * factor) / 100;
    let {saturation} = hsv;
    if (value > 1) {
        saturation = Math.max(0, saturation - (value - 1));
        value = 1;
    }
    return fromHsv({...hsv, saturation, value});
}

// The desktop style's push button of face colour `face` (RGB), as Qt's
// Fusion style paints it: the face made lighter and paler, then a gradient
// from top to bottom (not hovered), or flat and darker while pressed.
export function pushFace(face) {
    const gray = Math.trunc((face[0] * 11 + face[1] * 16 + face[2] * 5) / 32);
    const lit = toHsv(lighter(face, 100 + Math.max(1, Math.trunc((180 - gray) / 6))));
    const base = fromHsv({...lit, saturation: lit.saturation * 0.75});
    const resting = darker(base, 104);
    return {top: lighter(resting, 124), bottom: lighter(resting, 102), down: darker(base, 110)};
}
// The style's outlines: the window's colour darker by this factor.
const kStyleOutlineDarker = 140;

// Where the desktop's text stands, in fractions of a pixel below the top of
// its box: the baseline lies the face's unrounded ascent below the line's
// top. The glyphs of a line in a box of its own (a label, a text box's line)
// land on the nearest whole pixel to that; those of a line centred down a
// button on the whole pixel at or above it (as measured off the desktop's
// window, unscaled and scaled).
export const ascentOf = (metrics, px) => (metrics.ascender * px) / metrics.unitsPerEm;
export const descentOf = (metrics, px) => (-metrics.descender * px) / metrics.unitsPerEm;
// A line centred down a box `height` high (QPainter::drawText, AlignVCenter).
export const centredBaseline = (metrics, px, height) =>
    (height - ascentOf(metrics, px) - descentOf(metrics, px)) / 2 + ascentOf(metrics, px);
// A line of a text box with fixed-height lines (QTextBlockFormat::FixedHeight)
// stands four fifths of the line height down, in 1/64 pixel steps.
export const fixedLineBaseline = (lineHeight) => Math.floor((lineHeight * 64 * 4) / 5) / 64;
export const snapLine = Math.round;
export const snapCentredLine = Math.floor;
// The desktop style's own push buttons and list captions (QStyle's item
// text) centre their line from a whole-pixel top by the font's whole-pixel
// height (ascent and descent each rounded up, as the hinted face reports
// them), so that a box one pixel taller or shorter may leave the line where
// it was; then they stand higher by these many pixels (measured off the
// desktop's window, unscaled and scaled, at even and odd heights).
export const styleItemBaseline = (metrics, px, height) =>
    Math.floor((height - Math.ceil(ascentOf(metrics, px)) - Math.ceil(descentOf(metrics, px))) / 2) +
    Math.round(ascentOf(metrics, px));
const kStyleTextRise = Object.freeze({pushButton: 1, caption: 0});
const kPictureBoxBack = [255, 255, 255];  // the staff's box is white under its picture

export class Form {
    // root: the element the form fills. faces: {gothic, mincho} CSS font
    // families; metrics: the same faces' vertical metrics (fontmetrics.js);
    // pictures: decoded pictures by name (see main.js); gridButtonName(index,
    // chosen, scaleIndex): a grid button's accessible name (the core's).
    constructor(root, layout, {faces, metrics, pictures, gridButtonName}) {
        this.root = root;
        this.layout = layout;
        this.faces = faces;
        this.metrics = metrics;
        this.pictures = pictures;
        this.gridButtonName = gridButtonName;
        this.design = layout.clientArea;
        this.scale = 1;
        this.offset = {x: 0, y: 0};
        this.entries = [];  // {element, design, apply(rect)} in building order
        this.baselineCache = new Map();
        this.gridButtons = [];
        this.scaleIndex = 0;
        this.ratio = 1;
        // Another arrangement of the same controls while it is shown (the
        // touch layout), which places them instead of the design's tables.
        this.arrangement = null;
        this.root.style.backgroundColor = rgb(layout.backColour);
        this.root.style.setProperty('--style-outline', rgb(darker(layout.backColour, kStyleOutlineDarker)));
        this.build();
    }

    // Where a design rectangle lies now, in CSS pixels of the root.
    map({x, y, width, height}) {
        const at = (origin, v) => Math.round(origin + v * this.scale);
        const left = at(this.offset.x, x);
        const top = at(this.offset.y, y);
        const right = at(this.offset.x, x + width);
        const bottom = at(this.offset.y, y + height);
        return {x: left, y: top, width: Math.max(1, right - left), height: Math.max(1, bottom - top)};
    }

    scaledPx(px) { return Math.max(1, Math.round(px * this.scale)); }

    add(element, design, apply) {
        element.style.position = 'absolute';
        element.style.zIndex = String(this.entries.length + 1);
        this.entries.push({element, design, apply});
        return element;
    }

    // How far below an element's top Blink puts the baseline of one line of
    // `family` at `px` with line-height: normal.
    blinkBaseline(family, px) {
        const key = `${family}/${px}`;
        if (!this.baselineCache.has(key)) {
            const box = document.createElement('div');
            box.style.cssText = `position:absolute;visibility:hidden;font-family:${family};` +
                `font-size:${px}px;line-height:normal;white-space:pre`;
            box.textContent = '日';
            const probe = document.createElement('span');
            probe.style.cssText = 'display:inline-block;width:0;height:0;vertical-align:baseline';
            box.append(probe);
            document.body.append(box);
            const offset = probe.getBoundingClientRect().top - box.getBoundingClientRect().top;
            box.remove();
            this.baselineCache.set(key, offset);
        }
        return this.baselineCache.get(key);
    }

    // Styles `text` (one line) in a face at px and puts its baseline
    // `baseline` pixels below `top`, snapped to a whole pixel by `snap`.
    placeLine(text, gothic, px, top, baseline, snap = snapLine) {
        const family = gothic ? this.faces.gothic : this.faces.mincho;
        text.style.fontFamily = family;
        text.style.fontSize = `${px}px`;
        text.style.lineHeight = 'normal';
        text.style.whiteSpace = 'pre';
        text.style.top = `${snap(top + baseline) - this.blinkBaseline(family, px)}px`;
    }

    metricsOf(gothic) { return gothic ? this.metrics.gothic : this.metrics.mincho; }

    build() {
        const L = this.layout;
        // Built in the desktop's order; appended in the Tab order at the end.
        this.label1 = this.makeLabel(L.label1);
        this.command2 = this.makeFaceButton(L.command2, this.pictures.play);
        this.label2 = this.makeLabel(L.label2);
        this.command3 = this.makeFaceButton(L.command3, this.pictures.play);
        this.label3 = this.makeLabel(L.label3);
        this.command2.setAttribute('aria-label', L.label2.text);
        this.command3.setAttribute('aria-label', L.label3.text);
        this.command1 = this.makeFaceButton(L.command1, null);
        this.command5 = this.makeFaceButton(L.command5, null);
        for (const [button, name] of [
                 [this.command1, 'Command1'], [this.command2, 'Command2'], [this.command3, 'Command3']])
            button.title = strings.tips[name];
        this.picture1 = this.makePictureBox(L.picture1);
        this.columns = [
            ...L.text1X.map((x, i) => this.makeColumn(L.text1Text, `Text1(${i})`, x)),
            ...L.text2X.map((x, i) => this.makeColumn(L.text2Text, `Text2(${i})`, x)),
        ];
        for (let index = 0; index < kGridButtonCount; ++index) {
            const slot = slotOfIndex(index);
            const row = rowOfIndex(index);
            const design = {x: L.slotX[slot], y: L.rowY[row], width: L.slotWidth[slot], height: L.rowHeight};
            const button = this.makeFaceButton(
                {name: `Command4(${index})`, geometry: design, caption: null, face: null}, this.pictures.rows[0][row]);
            button.dataset.index = String(index);
            this.gridButtons.push(button);
            this.setGridName(index, false);
        }
        this.fileButtons = L.fileButtons.map((rect, i) => this.makePushButton(rect, {
            name: tables.fileButtonNames[i],
            tip: tables.fileButtonTips[i],
            caption: tables.fileButtonCaptions[i],
            face: L.fileButtonFaces[i]
        }));
        // The web edition's own: the teacher's class view (class.html).
        this.classButton = this.makePushButton(L.classButtons[kClassViewButton], {
            name: 'ClassButton',
            tip: strings.classView.buttonTip,
            caption: tables.classButtonCaptions[kClassViewButton]
        });
        this.classButton.dataset.webOnly = '';
        this.statusLine = this.makeStatusLine(L.statusLine);
        // Each caption shows its list's access key, as the desktop's its Alt key.
        this.selectorCaptions = L.selectorCaptions.map(
            (rect, i) => this.makeCaption(rect, `${tables.selectorCaptions[i]}(${tables.selectorKeys[i]})`));
        this.lists = [
            this.makeList(L.selectorLists[0], 'ScaleList', tables.scales.map((s) => s.label)),
            this.makeList(L.selectorLists[1], 'InstrumentList', tables.instruments.map((s) => s.label)),
            this.makeList(L.selectorLists[2], 'TempoList', tables.tempoPresets.map((s) => s.label)),
        ];
        this.lists.forEach((list, i) => list.setAttribute('aria-label', tables.selectorCaptions[i]));
        // The letters that with Alt reach the lists (see input.js).
        this.listKeys = tables.selectorKeys;
        // The quarter's milliseconds of each tempo item, the presets' first.
        this.tempi = tables.tempoPresets.map((t) => t.quarterMs);
        this.lists[2].selectedIndex = this.tempi.indexOf(tables.defaultQuarterMs);

        const tabOrder =
            [this.picture1, this.command1, this.command2, this.command3, ...this.gridButtons, this.command5];
        const rest = this.entries.map((e) => e.element).filter((e) => !tabOrder.includes(e));
        this.root.append(...tabOrder, ...rest);
    }

    makeLabel(entry) {
        const label = document.createElement('div');
        label.className = 'label';
        label.dataset.name = entry.name;
        label.textContent = entry.text;
        label.style.color = entry.colour ? rgb(entry.colour) : 'black';
        return this.add(
            label, {x: entry.x, y: entry.y, width: entry.storedSize.width, height: entry.storedSize.height}, (r) => {
                const px = this.scaledPx(entry.pixelSize);
                label.style.left = `${r.x}px`;
                this.placeLine(label, entry.gothic, px, r.y, ascentOf(this.metricsOf(entry.gothic), px));
            });
    }

    makeFaceButton(entry, picture) {
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'face';
        button.dataset.name = entry.name;
        let caption = null;
        if (entry.caption) {
            caption = document.createElement('span');
            caption.className = 'caption';
            caption.textContent = entry.caption;
            button.append(caption);
        }
        button.picture = picture;
        button.face = entry.face;
        return this.add(button, entry.geometry, (r) => {
            Object.assign(
                button.style, {left: `${r.x}px`, top: `${r.y}px`, width: `${r.width}px`, height: `${r.height}px`});
            paintFace(button, {
                w: r.width,
                h: r.height,
                face: entry.face,
                picture: button.picture,
                scale: this.scale,
                ratio: this.ratio
            });
            if (caption) {
                const px = this.scaledPx(this.layout.captionPixelSize);
                this.placeLine(
                    caption, true, px, 0, centredBaseline(this.metricsOf(true), px, r.height), snapCentredLine);
            }
        });
    }

    makePictureBox(entry) {
        const box = document.createElement('div');
        box.className = 'picturebox';
        box.dataset.name = 'Picture1';
        box.tabIndex = 0;
        box.setAttribute('role', 'img');
        box.setAttribute('aria-label', strings.staffName);
        const clip = document.createElement('div');
        clip.className = 'clip';
        const staff = this.pictures.staff;
        const picture = document.createElement('img');
        picture.alt = '';
        picture.draggable = false;
        const canvas = document.createElement('canvas');
        clip.append(picture, canvas);
        box.append(clip);
        this.staff = new StaffCanvas(canvas);
        const border = this.layout.picture1Border;
        return this.add(box, entry, (r) => {
            Object.assign(
                box.style, {left: `${r.x}px`, top: `${r.y}px`, width: `${r.width}px`, height: `${r.height}px`});
            paintPanel(
                box,
                {w: r.width, h: r.height, sunken: true, lineWidth: border, fill: kPictureBoxBack, ratio: this.ratio});
            Object.assign(clip.style, {
                left: `${border}px`,
                top: `${border}px`,
                width: `${r.width - 2 * border}px`,
                height: `${r.height - 2 * border}px`
            });
            const w = staff.width * this.scale;
            const h = staff.height * this.scale;
            Object.assign(picture.style, {width: `${w}px`, height: `${h}px`});
            const source = pictureSource(staff, this.scale, this.ratio);
            if (picture.getAttribute('src') !== source)
                picture.src = source;
            this.staff.resize(w, h, staff.width, staff.height, this.ratio);
        });
    }

    makeColumn(text, name, x) {
        const L = this.layout;
        const column = document.createElement('div');
        column.className = 'column';
        column.dataset.name = name;
        column.setAttribute('role', 'textbox');
        column.setAttribute('aria-multiline', 'true');
        column.setAttribute('aria-readonly', 'true');
        column.setAttribute('aria-disabled', 'true');
        const lines = text.split('\r\n');
        if (lines[lines.length - 1] === '')
            lines.pop();
        column.setAttribute('aria-label', lines.join('\n').trim());
        const lineElements = lines.map((line) => {
            const element = document.createElement('div');
            element.className = 'line';
            element.textContent = line;
            column.append(element);
            return element;
        });
        column.style.backgroundColor = rgb(L.fixedColumnBack);
        const design = {x, y: L.fixedColumnTop, ...L.fixedColumnSize};
        // A one-pixel frame, a one-pixel document margin, then fixed-height
        // lines, each centred across the document.
        const frame = 1;
        const margin = 1;
        return this.add(column, design, (r) => {
            Object.assign(column.style, {
                left: `${r.x}px`,
                top: `${r.y}px`,
                width: `${r.width - 2 * frame}px`,
                height: `${r.height - 2 * frame}px`
            });
            const px = this.scaledPx(L.fixedColumnPixelSize);
            const lineHeight = Math.max(1, Math.round(L.fixedColumnPixelSize * this.scale));
            lineElements.forEach((line, i) => {
                line.style.left = `${margin}px`;
                line.style.width = `${r.width - 2 * frame - 2 * margin}px`;
                this.placeLine(line, true, px, margin + i * lineHeight, fixedLineBaseline(lineHeight));
            });
        });
    }

    makePushButton(rect, entry) {
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'push';
        button.dataset.name = entry.name;
        button.title = entry.tip;
        button.tabIndex = -1;  // the keyboard reaches these by their shortcuts
        const caption = document.createElement('span');
        caption.className = 'caption';
        caption.textContent = entry.caption;
        button.append(caption);
        if (entry.face) {
            for (const [part, colour] of Object.entries(pushFace(entry.face)))
                button.style.setProperty(`--push-${part}`, rgb(colour));
        }
        return this.add(button, rect, (r) => {
            Object.assign(
                button.style, {left: `${r.x}px`, top: `${r.y}px`, width: `${r.width}px`, height: `${r.height}px`});
            const px = this.scaledPx(this.layout.captionPixelSize);
            this.placeLine(
                caption, true, px, -kStyleTextRise.pushButton, styleItemBaseline(this.metricsOf(true), px, r.height));
        });
    }

    // Where a save says that it happened: one line, left-aligned and centred
    // down as the selectors' captions (both the style's item text), empty
    // until then.
    makeStatusLine(rect) {
        const line = document.createElement('div');
        line.className = 'statusline';
        line.dataset.name = 'StatusLine';
        line.setAttribute('role', 'status');
        return this.add(line, rect, (r) => {
            const px = this.scaledPx(this.layout.captionPixelSize);
            Object.assign(line.style, {left: `${r.x}px`, width: `${r.width}px`});
            this.placeLine(
                line, true, px, r.y - kStyleTextRise.caption, styleItemBaseline(this.metricsOf(true), px, r.height));
        });
    }

    makeCaption(rect, text) {
        const caption = document.createElement('div');
        caption.className = 'selectorcaption';
        caption.textContent = text;
        // Right-aligned, six pixels short of the list, centred down.
        const gap = 6;
        return this.add(caption, {...rect, width: rect.width - gap}, (r) => {
            const px = this.scaledPx(this.layout.captionPixelSize);
            Object.assign(caption.style, {left: `${r.x}px`, width: `${r.width}px`});
            this.placeLine(
                caption, true, px, r.y - kStyleTextRise.caption, styleItemBaseline(this.metricsOf(true), px, r.height));
        });
    }

    // The desktop style's list arrow: 9 x 4 px, 7 px in from the list's right
    // edge and 13 px down (design pixels, measured off its window).
    static kListArrow = Object.freeze({width: 9, height: 4, right: 7, top: 13});

    makeList(rect, name, items) {
        const list = document.createElement('select');
        list.className = 'list';
        list.dataset.name = name;
        list.tabIndex = -1;
        for (const item of items)
            list.append(new Option(item));
        return this.add(list, rect, (r) => {
            Object.assign(list.style, {
                left: `${r.x}px`,
                top: `${r.y}px`,
                width: `${r.width}px`,
                height: `${r.height}px`,
                fontFamily: this.faces.gothic,
                fontSize: `${this.scaledPx(this.layout.captionPixelSize)}px`
            });
            for (const [key, value] of Object.entries(Form.kListArrow))
                list.style.setProperty(`--arrow-${key}`, `${this.scaledPx(value)}px`);
        });
    }

    // Fits the form to a viewport of w x h CSS pixels on a screen of `ratio`
    // device pixels per CSS pixel.
    fit(w, h, ratio = 1) {
        this.ratio = ratio;
        const {width, height} = this.design;
        if (w === width && h === height) {
            this.scale = 1;
            this.offset = {x: 0, y: 0};
        } else {
            this.scale = Math.min(w / width, h / height);
            this.offset = {x: (w - width * this.scale) / 2, y: (h - height * this.scale) / 2};
        }
        this.setLooks();
        for (const entry of this.entries)
            entry.apply(this.map(entry.design));
    }

    // The looks every arrangement shares: the focus mark and the system face.
    setLooks() {
        this.root.style.setProperty('--focus-width', `${focusMark.width}px`);
        this.root.style.setProperty('--focus-offset', `${- (focusMark.width + focusMark.inset)}px`);
        this.root.style.setProperty('--focus-colour', rgb(focusMark.colour));
        this.root.style.setProperty('--system-face', rgb(edgeColours.button));
    }

    // Shows the lesson's options ({scale, instrument, quarterMs}, the core's
    // indexes and milliseconds) in the lists, and the scale's names on the
    // grid. A tempo that no item has gets one of its own at the list's end,
    // which stays, as on the desktop.
    showOptions({scale, instrument, quarterMs}) {
        const [scales, instruments, tempo] = this.lists;
        scales.selectedIndex = scale;
        instruments.selectedIndex = instrument;
        if (!this.tempi.includes(quarterMs)) {
            tempo.append(new Option(strings.otherTempo(quarterMs)));
            this.tempi.push(quarterMs);
        }
        tempo.selectedIndex = this.tempi.indexOf(quarterMs);
        if (scale !== this.scaleIndex) {
            this.scaleIndex = scale;
            this.gridButtons.forEach((button, index) => this.setGridName(index, Boolean(button.chosen)));
        }
    }

    // The options the lists show, as showOptions takes them.
    listedOptions() {
        const [scales, instruments, tempo] = this.lists;
        return {
            scale: scales.selectedIndex,
            instrument: instruments.selectedIndex,
            quarterMs: this.tempi[tempo.selectedIndex]
        };
    }

    setGridName(index, chosen) {
        this.gridButtons[index].setAttribute('aria-label', this.gridButtonName(index, chosen, this.scaleIndex));
    }

    // Shows `picture` on grid button `index` and says whether it is chosen.
    setGridPicture(index, picture, chosen) {
        const button = this.gridButtons[index];
        button.picture = picture;
        if (this.arrangement) {
            this.arrangement.replace(button);
        } else {
            const entry = this.entries.find((e) => e.element === button);
            entry.apply(this.map(entry.design));
        }
        this.setGridName(index, chosen);
    }
}
