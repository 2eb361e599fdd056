// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The touch layout: the form's own controls (the same elements, so the same
// handlers, names, keys and Tab order) placed for fingers instead of a
// mouse. Every control that is pressed is at least kTouch.target CSS pixels
// wide and high with kTouch.gap between neighbours, text is at least
// kTouch.textPx, and nothing leaves the viewport. The staff stands on top,
// as wide as the height left by the targets allows (the whole width when
// upright), the controls below it, the grid at the bottom, in one band of
// bars or, where the width is too narrow for one, two.
//
// It is chosen by itself where a finger is the main pointer
// ((pointer: coarse)); a switch goes between it and the designed form, and
// the choice is kept on the device (localStorage). With a mouse alone, and
// nothing chosen, the designed form is shown exactly as before, without the
// switch. Leaving the touch layout takes back every style it set, and the
// form places itself again from its tables.
//
// The buttons of the form's free area (every push button the form has, in
// the order they were made) take their row generically, so a button added
// there joins the touch layout at the next fit.

import {paintFace, paintPanel, pictureSource} from './facebutton.js';
import * as strings from './strings.js';

export const kTouch = Object.freeze({
    margin: 8,           // CSS px round the viewport's edge
    gap: 6,              // between neighbouring controls
    groupGap: 16,        // between groups of controls, and between the grid's bars
    sectionGap: 10,      // between the staff, the controls and the grid
    target: 44,          // the least width and height of anything pressed
    controlHeight: 48,   // the controls' row
    textPx: 18,          // buttons', lists' and captions' text
    titlePx: 24,         // the lesson's title line
    buttonPadding: 14,   // each side of a push button's caption
    listExtra: 44,       // a list's padding and arrow beside its longest item
    playWidth: 64,       // a play button
    columnWidth: 24,     // a fixed column of the grid (not pressed)
    maxNarrow: 96,       // the widest a narrow grid button gets
    maxRowRatio: 1.5,    // a grid button at most this many times as high as narrow
    minStaffShare: 0.5,  // the staff at least this share of its whole-width height
    barStep: 20,         // design px: a wider space between grid columns starts a bar
    wideShare: 1.5,      // a wide grid button this many narrow ones wide, where two and a gap are too wide
    columnShare: 0.5,    // a fixed column's share of a narrow button, in splitting the grid into bands
    listArrow: 1.5,      // the list's arrow, times its design size
});

// The key a layout choice is kept under, and its two values.
export const kChoiceKey = 'onkai-layout';
export const Choice = Object.freeze({touch: 'touch', designed: 'designed'});

const sum = (values) => values.reduce((a, b) => a + b, 0);

// Lays `items` ([{key, width, fill}], in groups) into rows `rowWidth` wide:
// a group stays on one row where it fits; a `fill` item takes the rest of
// its row (at least its width). Returns [{width, items: [{key, x, width}]}].
export function flowRows(groups, rowWidth, {gap, groupGap}) {
    const rows = [];
    let row = null;
    const newRow = () => {
        row = {width: 0, items: []};
        rows.push(row);
    };
    newRow();
    for (const group of groups) {
        const groupWidth = sum(group.map((item) => item.width)) + gap * (group.length - 1);
        if (row.items.length && row.width + groupGap + groupWidth > rowWidth)
            newRow();
        group.forEach((item, i) => {
            const spacing = row.items.length ? (i === 0 ? groupGap : gap) : 0;
            if (row.items.length && row.width + spacing + item.width > rowWidth)
                newRow();
            const x = row.width + (row.items.length ? spacing : 0);
            const width = item.fill ? Math.max(item.width, rowWidth - x) : item.width;
            row.items.push({key: item.key, x, width, fill: Boolean(item.fill)});
            row.width = x + width;
        });
    }
    return rows;
}

// The grid's columns split into `count` bands at bar boundaries, the widest
// band as narrow as it can be. `columns`: [{kind, x, width}] in design px,
// left to right; kind 'narrow', 'wide' or 'column'.
function bandsOf(columns, count) {
    if (count === 1)
        return [columns];
    const bars = [];
    columns.forEach((column, i) => {
        const previous = columns[i - 1];
        if (previous && column.x - (previous.x + previous.width) > kTouch.barStep)
            bars.push(i);
    });
    const shares = {narrow: 1, wide: 2, column: kTouch.columnShare};
    const weight = (band) => sum(band.map((c) => shares[c.kind]));
    let best = null;
    for (const at of bars) {
        const bands = [columns.slice(0, at), columns.slice(at)];
        const widest = Math.max(...bands.map(weight));
        if (!best || widest < best.widest)
            best = {bands, widest};
    }
    return best ? best.bands : [columns];
}

// Each band's columns placed for narrow buttons `narrow` wide: [{column, x,
// width}] from 0, and the band's width.
function placeBand(band, narrow, wideOf) {
    let x = 0;
    const placed = band.map((column, i) => {
        const previous = band[i - 1];
        if (previous)
            x += column.x - (previous.x + previous.width) > kTouch.barStep ? kTouch.groupGap : kTouch.gap;
        const width = column.kind === 'narrow' ? narrow : column.kind === 'wide' ? wideOf(narrow) : kTouch.columnWidth;
        const place = {column, x, width};
        x += width;
        return place;
    });
    return {placed, width: x};
}

// The widest narrow button (at most kTouch.maxNarrow) for which every band
// fits `room`, with wide buttons wideOf(narrow); 0 when none fits.
function widestNarrow(bands, room, wideOf) {
    for (let narrow = kTouch.maxNarrow; narrow >= 1; --narrow) {
        if (bands.every((band) => placeBand(band, narrow, wideOf).width <= room))
            return narrow;
    }
    return 0;
}

// Plans the touch layout in a viewport of `width` x `height` CSS px.
// controls: groups of items [{key, width, fill}], each kTouch.controlHeight
// high; grid: {columns: [{key: [one key per row] or a column's key, kind, x,
// width}], rows}; staff: its box's {width, height} (for the aspect).
// Returns {places: Map key -> {x, y, width, height}, narrow, wide,
// rowHeight, bands, fits}: fits is false when even the best arrangement
// leaves a target under kTouch.target (a viewport smaller than a tablet's).
export function planTouch({width, height}, {controls, grid, staff}) {
    const m = kTouch.margin;
    const roomWidth = width - 2 * m;
    const roomHeight = height - 2 * m;
    const rows = flowRows(controls, roomWidth, kTouch);
    const controlsHeight = rows.length * kTouch.controlHeight + (rows.length - 1) * kTouch.gap;
    const staffFull = Math.floor((roomWidth * staff.height) / staff.width);
    const bandHeight = (rowHeight) => grid.rows * rowHeight + (grid.rows - 1) * kTouch.gap;
    const wideForms = [(n) => 2 * n + kTouch.gap, (n) => Math.round(kTouch.wideShare * n)];

    let best = null;
    for (const count of [1, 2]) {
        const bands = bandsOf(grid.columns, count);
        for (const wideOf of wideForms) {
            const narrow = widestNarrow(bands, roomWidth, wideOf);
            const fixed = controlsHeight + 2 * kTouch.sectionGap + (bands.length - 1) * kTouch.groupGap;
            const staffHeight = Math.min(staffFull, roomHeight - fixed - bands.length * bandHeight(kTouch.target));
            const free = roomHeight - fixed - staffHeight - bands.length * (grid.rows - 1) * kTouch.gap;
            const rowHeight = Math.min(
                Math.floor(free / (bands.length * grid.rows)),
                Math.max(kTouch.target, Math.round(narrow * kTouch.maxRowRatio)));
            const fits = narrow >= kTouch.target && rowHeight >= kTouch.target &&
                staffHeight >= staffFull * kTouch.minStaffShare;
            // The first arrangement that fits; failing all, the one with the
            // largest least target.
            const score = fits ? Infinity : Math.min(narrow, rowHeight, staffHeight);
            if (!best || score > best.score)
                best = {bands, wideOf, narrow, staffHeight, rowHeight, fits, score};
        }
        if (best.fits)
            break;
    }

    const {bands, wideOf, narrow, rowHeight} = best;
    const staffHeight = Math.max(1, best.staffHeight);
    const gridHeight = bands.length * bandHeight(rowHeight) + (bands.length - 1) * kTouch.groupGap;
    const total = staffHeight + controlsHeight + gridHeight + 2 * kTouch.sectionGap;
    let y = m + Math.max(0, Math.floor((roomHeight - total) / 2));
    const places = new Map();

    const staffWidth = staffHeight === staffFull ?
        roomWidth :
        Math.min(roomWidth, Math.round((staffHeight * staff.width) / staff.height));
    places.set('staff', {x: m + Math.floor((roomWidth - staffWidth) / 2), y, width: staffWidth, height: staffHeight});
    y += staffHeight + kTouch.sectionGap;

    for (const row of rows) {
        const left = row.items.some((item) => item.fill) ? m : m + Math.floor((roomWidth - row.width) / 2);
        for (const item of row.items)
            places.set(item.key, {x: left + item.x, y, width: item.width, height: kTouch.controlHeight});
        y += kTouch.controlHeight + kTouch.gap;
    }
    y += kTouch.sectionGap - kTouch.gap;

    for (const band of bands) {
        const {placed, width: bandWidth} = placeBand(band, narrow, wideOf);
        const left = m + Math.floor((roomWidth - bandWidth) / 2);
        for (const {column, x, width: w} of placed) {
            if (column.kind === 'column') {
                places.set(column.key, {x: left + x, y, width: w, height: bandHeight(rowHeight)});
                continue;
            }
            column.key.forEach((key, row) => places.set(key, {
                x: left + x,
                y: y + row * (rowHeight + kTouch.gap),
                width: w,
                height: rowHeight,
            }));
        }
        y += bandHeight(rowHeight) + kTouch.groupGap;
    }
    return {places, narrow, wide: wideOf(narrow), rowHeight, bands: bands.length, fits: best.fits};
}

const kStaffBack = [255, 255, 255];

export class TouchLayout {
    // form: the page's Form; onChange(): called when the switch or the
    // pointer's kind changes which layout is shown (the page fits again).
    constructor(form, onChange) {
        this.form = form;
        this.onChange = onChange;
        this.active = false;
        this.unkept = null;       // the choice of this visit where storage refused it
        this.styled = new Map();  // element -> names of the style properties set
        this.places = new Map();
        this.measure = document.createElement('canvas').getContext('2d');
        this.undoButton = this.makeUndoButton();
        this.layoutSwitch = this.makeSwitch();
        this.coarse = window.matchMedia('(pointer: coarse)');
        this.anyCoarse = window.matchMedia('(any-pointer: coarse)');
        for (const query of [this.coarse, this.anyCoarse])
            query.addEventListener('change', () => this.onChange());
    }

    // The choice kept on the device, or null. Storage may be refused (a
    // private window, a policy): then nothing is kept.
    static kept() {
        try {
            const value = window.localStorage.getItem(kChoiceKey);
            return value === Choice.touch || value === Choice.designed ? value : null;
        } catch {
            return null;
        }
    }

    // Whether the touch layout is the one to show now.
    chosen() {
        const kept = TouchLayout.kept() ?? this.unkept;
        return kept ? kept === Choice.touch : this.coarse.matches;
    }

    choose(choice) {
        try {
            window.localStorage.setItem(kChoiceKey, choice);
        } catch {
            // Not kept; the layout still changes for this visit.
        }
        this.unkept = choice;
        this.onChange();
    }

    makeUndoButton() {
        const L = this.form.layout;
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'face';
        button.dataset.name = strings.touch.undo.name;
        button.dataset.webOnly = '';
        button.title = strings.touch.undo.tip;
        button.face = L.command1.face;
        button.style.position = 'absolute';
        const caption = document.createElement('span');
        caption.className = 'caption';
        caption.textContent = strings.touch.undo.caption;
        button.append(caption);
        return button;
    }

    // The switch: in the designed form one more button of the free area,
    // a step right of the class lesson's row; hidden there unless a finger
    // can point or the touch layout was chosen.
    makeSwitch() {
        const form = this.form;
        const row = form.layout.classButtons;
        const last = row[row.length - 1];
        const step = row.length > 1 ? row[1].x - row[0].x : last.width + kTouch.gap;
        const rect = {x: last.x + step, y: last.y, width: last.width, height: last.height};
        const button = form.makePushButton(rect, strings.touch.toTouch);
        button.dataset.webOnly = '';
        button.tabIndex = 0;
        button.addEventListener('click', () => this.choose(this.active ? Choice.designed : Choice.touch));
        return button;
    }

    // Shows the designed form's state of the switch: called before the form
    // fits itself.
    showDesigned() {
        this.leave();
        this.show(this.undoButton, false);
        const sw = this.layoutSwitch;
        const caption = sw.querySelector('.caption');
        caption.textContent = strings.touch.toTouch.caption;
        sw.title = strings.touch.toTouch.tip;
        this.show(
            sw,
            this.anyCoarse.matches || this.coarse.matches || this.unkept === Choice.touch ||
                TouchLayout.kept() === Choice.touch);
    }

    // A control the page shows now or not: one not shown is out of the
    // document, so that nothing finds it (screen readers, the designed
    // form's own order). Shown, it comes last in the Tab order.
    show(element, shown) {
        if (!shown)
            element.remove();
        else if (!element.isConnected)
            this.form.root.append(element);
    }

    textWidth(text, px, gothic = true) {
        const faces = this.form.faces;
        this.measure.font = `${px}px ${gothic ? faces.gothic : faces.mincho}`;
        return Math.ceil(this.measure.measureText(text).width);
    }

    buttonWidth(button) {
        const text = button.querySelector('.caption')?.textContent ?? button.textContent;
        return Math.max(kTouch.target, this.textWidth(text, kTouch.textPx) + 2 * kTouch.buttonPadding);
    }

    // What the plan places, found afresh from the form at each fit.
    plan(width, height) {
        const form = this.form;
        const L = form.layout;
        const label = (element, px, gothic) => ({key: element, width: this.textWidth(element.textContent, px, gothic)});
        const button = (element) => ({key: element, width: this.buttonWidth(element)});
        const pushButtons = form.entries.map((e) => e.element).filter((e) => e.matches('button.push'));
        const lists = form.lists.map((list, i) => {
            const longest = Math.max(...[...list.options].map((o) => this.textWidth(o.text, kTouch.textPx)));
            const caption = form.selectorCaptions[i];
            return [label(caption, kTouch.textPx, true), {key: list, width: longest + kTouch.listExtra}];
        });
        const controls = [
            [label(form.label1, kTouch.titlePx, L.label1.gothic)],
            [button(form.command1), button(this.undoButton), button(form.command5)],
            [{key: form.command2, width: kTouch.playWidth}, label(form.label2, kTouch.textPx, L.label2.gothic)],
            [{key: form.command3, width: kTouch.playWidth}, label(form.label3, kTouch.textPx, L.label3.gothic)],
            pushButtons.map(button),
            ...lists,
            [{key: form.statusLine, width: 12 * kTouch.textPx, fill: true}],
        ];
        const rows = L.rowY.length;
        const columns = [
            ...L.slotX.map((x, slot) => ({
                               key: Array.from({length: rows}, (_, row) => form.gridButtons[slot * rows + row]),
                               kind: L.slotWidth[slot] > Math.min(...L.slotWidth) ? 'wide' : 'narrow',
                               x,
                               width: L.slotWidth[slot],
                           })),
            ...form.columns.map((column) => {
                const design = form.entries.find((e) => e.element === column).design;
                return {key: column, kind: 'column', x: design.x, width: design.width};
            }),
        ].sort((a, b) => a.x - b.x);
        return planTouch(
            {width, height},
            {controls, grid: {columns, rows}, staff: {width: L.picture1.width, height: L.picture1.height}});
    }

    set(element, styles) {
        if (!this.styled.has(element))
            this.styled.set(element, new Set());
        const names = this.styled.get(element);
        for (const [name, value] of Object.entries(styles)) {
            element.style[name] = typeof value === 'number' ? `${value}px` : value;
            names.add(name);
        }
    }

    setBox(element, r) { this.set(element, {left: r.x, top: r.y, width: r.width, height: r.height}); }

    // Takes back every style the touch layout set.
    leave() {
        for (const [element, names] of this.styled) {
            for (const name of names)
                element.style[name] = '';
        }
        this.styled.clear();
        this.places.clear();
        this.active = false;
        this.form.arrangement = null;
        this.form.root.classList.remove('touch');
    }

    // Lays the form out for a viewport of w x h CSS px at `ratio` device
    // pixels per CSS pixel. Returns the plan.
    fit(w, h, ratio = 1) {
        this.leave();
        const form = this.form;
        this.active = true;
        form.arrangement = this;
        form.scale = 1;  // the boxes' text is never smaller than the design's
        form.offset = {x: 0, y: 0};
        form.ratio = ratio;
        form.root.classList.add('touch');
        form.setLooks();
        const sw = this.layoutSwitch;
        this.show(sw, true);
        this.show(this.undoButton, true);
        sw.querySelector('.caption').textContent = strings.touch.toDesigned;
        sw.title = strings.touch.toDesignedTip;

        const plan = this.plan(w, h);
        this.size = {width: w, height: h};  // what it was last fitted to
        this.places = plan.places;
        this.pictureScale =
            Math.min(plan.narrow / Math.min(...form.layout.slotWidth), plan.rowHeight / form.layout.rowHeight);
        this.rowPitch = plan.rowHeight + kTouch.gap;
        const placed = new Set(plan.places.keys());
        for (const {element} of form.entries) {
            if (!placed.has(element) && element !== form.picture1)
                this.set(element, {display: 'none'});
        }
        for (const element of placed)
            this.place(element);
        return plan;
    }

    // Places one element again (a grid button given a new picture).
    replace(element) {
        if (this.places.has(element))
            this.place(element);
    }

    place(key) {
        const form = this.form;
        const r = this.places.get(key);
        if (key === 'staff')
            this.placeStaff(r);
        else if (form.gridButtons.includes(key))
            this.placeFace(key, r, this.pictureScale, true);
        else if (key === form.command2 || key === form.command3)
            this.placeFace(key, r, this.fitScale(key, r));
        else if (key.matches('button.face'))
            this.placeFace(key, r, 1);
        else if (key.matches('button.push'))
            this.placePush(key, r);
        else if (key.matches('select'))
            this.placeList(key, r);
        else if (key.classList.contains('column'))
            this.placeColumn(key, r);
        else
            this.placeText(key, r, key === form.label1 ? kTouch.titlePx : kTouch.textPx);
    }

    // The scale at which a button's picture fills it as it fills the
    // designed button.
    fitScale(button, r) {
        const design = this.form.entries.find((e) => e.element === button).design;
        return Math.min(r.width / design.width, r.height / design.height);
    }

    placeCaption(caption, height) {
        this.set(caption, {
            top: 0,
            fontFamily: this.form.faces.gothic,
            fontSize: kTouch.textPx,
            lineHeight: height,
            whiteSpace: 'pre'
        });
    }

    placeFace(button, r, scale, ground = false) {
        this.setBox(button, r);
        paintFace(button, {
            w: r.width,
            h: r.height,
            face: button.face ?? null,
            picture: button.picture,
            scale,
            ratio: this.form.ratio,
            ground
        });
        const caption = button.querySelector('.caption');
        if (caption)
            this.placeCaption(caption, r.height);
    }

    placePush(button, r) {
        this.setBox(button, r);
        const border = 1;  // the style's outline (page.css)
        this.placeCaption(button.querySelector('.caption'), r.height - 2 * border);
    }

    placeList(list, r) {
        this.setBox(list, r);
        this.set(list, {fontFamily: this.form.faces.gothic, fontSize: kTouch.textPx});
        const arrow = this.form.constructor.kListArrow;
        for (const [key, value] of Object.entries(arrow))
            list.style.setProperty(`--arrow-${key}`, `${Math.round(value * kTouch.listArrow)}px`);
        list.style.setProperty('--arrow-top', `${Math.round((r.height - arrow.height * kTouch.listArrow) / 2)}px`);
    }

    placeText(element, r, px) {
        const gothic = !element.classList.contains('label') ||
            this.form.layout[element.dataset.name?.toLowerCase()]?.gothic !== false;
        this.set(element, {
            left: r.x,
            top: r.y,
            width: r.width,
            height: r.height,
            lineHeight: r.height,
            fontSize: px,
            fontFamily: gothic ? this.form.faces.gothic : this.form.faces.mincho,
            whiteSpace: 'pre',
            textAlign: 'left'
        });
    }

    // A fixed column's lines keep their rows: their height is the design's
    // line height in the grid's row pitch.
    placeColumn(column, r) {
        const L = this.form.layout;
        const frame = 1;
        const margin = 1;
        this.set(column, {left: r.x, top: r.y, width: r.width - 2 * frame, height: r.height - 2 * frame});
        const inner = r.width - 2 * frame - 2 * margin;
        const lineHeight = (L.fixedColumnPixelSize * this.rowPitch) / (L.rowY[1] - L.rowY[0]);
        const px = Math.max(kTouch.textPx - 2, Math.min(Math.floor(lineHeight), inner - 2));
        [...column.querySelectorAll('.line')].forEach((line, i) => this.set(line, {
            left: margin,
            width: inner,
            top: margin + Math.round(i * lineHeight),
            lineHeight: Math.round(lineHeight),
            fontFamily: this.form.faces.gothic,
            fontSize: px,
            whiteSpace: 'pre',
        }));
    }

    placeStaff(r) {
        const form = this.form;
        const box = form.picture1;
        const border = form.layout.picture1Border;
        const staff = form.pictures.staff;
        this.setBox(box, r);
        paintPanel(
            box, {w: r.width, h: r.height, sunken: true, lineWidth: border, fill: kStaffBack, ratio: form.ratio});
        const inner = {width: r.width - 2 * border, height: r.height - 2 * border};
        this.set(box.querySelector('.clip'), {left: border, top: border, ...inner});
        const scale = inner.width / staff.width;
        const [w, h] = [staff.width * scale, staff.height * scale];
        const picture = box.querySelector('img');
        this.set(picture, {width: w, height: h});
        const source = pictureSource(staff, scale, form.ratio);
        if (picture.getAttribute('src') !== source)
            picture.src = source;
        form.staff.resize(w, h, staff.width, staff.height, form.ratio);
    }
}
