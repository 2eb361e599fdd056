// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The staff's drawing surface: a transparent canvas over the staff picture,
// taking the drawing calls of the core's DrawScore in staff units. One unit
// is kStaffUnit picture pixels; pens are whole picture pixels wide, centred
// on the path, with round caps and joins, anti-aliased. Pen width, fill style
// and fill colour stay as last set, across clear(). Colours are [r, g, b, a]
// each 0-255. Everything runs on the page's thread; no call throws
// for bad numbers (the canvas ignores what it cannot draw).
//
// The method names are those the core's bindings call. The calls since the
// last clear() are kept, so the drawing is redone sharp at
// any size the form takes.

import {page} from './layout.js';

// Picture pixels per staff unit on each axis, the core's.
export const kStaffUnit = page.staffUnit;
export const FillStyle = Object.freeze({Solid: 'solid', Transparent: 'transparent'});

const kFullTurn = 2 * Math.PI;

const cssColour = ([r, g, b, a = 255]) => `rgba(${r}, ${g}, ${b}, ${a / 255})`;

function halfAxes(radius, aspect) {
    const r = kStaffUnit.x * radius;
    if (aspect > 1)
        return [r / aspect, r];
    if (aspect < 1)
        return [r, r * aspect];
    return [r, r];
}

// The ellipse's parametric angle where a direction at `angle` (radians,
// counter-clockwise on screen) from its centre meets it.
function parametricAngle(angle, rx, ry) { return Math.atan2(rx * Math.sin(angle), ry * Math.cos(angle)); }

function counterClockwiseSpan(from, to) {
    let span = (to - from) % kFullTurn;
    if (span < 0)
        span += kFullTurn;
    return span;
}

// Rounds to float precision, as the desktop's surface takes its arguments.
const f32 = Math.fround;

export class StaffCanvas {
    constructor(canvas) {
        this.canvas = canvas;
        this.context = canvas.getContext('2d');
        this.drawWidth = 1;
        this.fillStyle = FillStyle.Transparent;
        this.fillColour = [0, 0, 0, 255];
        this.calls = [];  // [method, args, state] since the last clear()
        this.pictureSize = {width: 1, height: 1};
    }

    // Shows the canvas at cssWidth x cssHeight over a picture of
    // pictureWidth x pictureHeight pixels, with `ratio` device pixels per CSS
    // pixel, and redraws what was drawn.
    resize(cssWidth, cssHeight, pictureWidth, pictureHeight, ratio) {
        const width = Math.max(1, Math.round(cssWidth * ratio));
        const height = Math.max(1, Math.round(cssHeight * ratio));
        this.canvas.style.width = `${cssWidth}px`;
        this.canvas.style.height = `${cssHeight}px`;
        this.pictureSize = {width: pictureWidth, height: pictureHeight};
        if (this.canvas.width !== width || this.canvas.height !== height) {
            this.canvas.width = width;
            this.canvas.height = height;
        }
        this.replay();
    }

    replay() {
        const ctx = this.context;
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.clearRect(0, 0, this.canvas.width, this.canvas.height);
        for (const [method, args, state] of this.calls)
            this.paint(method, args, state);
    }

    clear() {
        this.calls = [];
        this.replay();
    }

    setDrawWidth(px) { this.drawWidth = px < 1 ? 1 : Math.trunc(px); }

    setFillStyle(style) { this.fillStyle = style === FillStyle.Solid ? FillStyle.Solid : FillStyle.Transparent; }

    setFillColor(r, g, b, a) { this.fillColour = [r, g, b, a]; }

    line(x1, y1, x2, y2, rgba) { this.record('line', [f32(x1), f32(y1), f32(x2), f32(y2), rgba]); }

    circle(cx, cy, radius, rgba, aspect) { this.record('circle', [f32(cx), f32(cy), f32(radius), rgba, f32(aspect)]); }

    arc(cx, cy, radius, rgba, startAngle, endAngle, aspect) {
        this.record('arc', [f32(cx), f32(cy), f32(radius), rgba, f32(startAngle), f32(endAngle), f32(aspect)]);
    }

    // points: x1, y1, x2, y2, ... in staff units; filled, non-zero winding,
    // no outline.
    polygon(points, rgba) { this.record('polygon', [Array.from(points, f32), rgba]); }

    record(method, args) {
        const state = {width: this.drawWidth, fillStyle: this.fillStyle, fill: this.fillColour};
        this.calls.push([method, args, state]);
        this.paint(method, args, state);
    }

    // Draws one call in picture pixels, mapped onto the canvas's pixels.
    paint(method, args, state) {
        const ctx = this.context;
        ctx.setTransform(
            this.canvas.width / this.pictureSize.width, 0, 0, this.canvas.height / this.pictureSize.height, 0, 0);
        ctx.lineWidth = state.width;
        ctx.lineCap = 'round';
        ctx.lineJoin = 'round';
        ctx.beginPath();
        if (method === 'polygon') {
            const [points, colour] = args;
            if (points.length < 6)
                return;
            for (let i = 0; i + 1 < points.length; i += 2) {
                const x = kStaffUnit.x * points[i];
                const y = kStaffUnit.y * points[i + 1];
                if (i === 0)
                    ctx.moveTo(x, y);
                else
                    ctx.lineTo(x, y);
            }
            ctx.closePath();
            ctx.fillStyle = cssColour(colour);
            ctx.fill('nonzero');
            return;
        }
        if (method === 'line') {
            const [x1, y1, x2, y2, colour] = args;
            ctx.moveTo(kStaffUnit.x * x1, kStaffUnit.y * y1);
            ctx.lineTo(kStaffUnit.x * x2, kStaffUnit.y * y2);
            ctx.strokeStyle = cssColour(colour);
            ctx.stroke();
            return;
        }
        const [cx, cy, radius, colour] = args;
        const aspect = method === 'circle' ? args[4] : args[6];
        const [rx, ry] = halfAxes(radius, aspect);
        const x = kStaffUnit.x * cx;
        const y = kStaffUnit.y * cy;
        if (method === 'circle') {
            ctx.ellipse(x, y, rx, ry, 0, 0, kFullTurn);
            if (state.fillStyle === FillStyle.Solid) {
                ctx.fillStyle = cssColour(state.fill);
                ctx.fill();
            }
        } else {
            const [startAngle, endAngle] = [args[4], args[5]];
            const span = counterClockwiseSpan(startAngle, endAngle);
            const from = parametricAngle(startAngle, rx, ry);
            let sweep = span === 0 ? 0 : counterClockwiseSpan(from, parametricAngle(endAngle, rx, ry));
            if (span === 0 && startAngle !== endAngle)
                sweep = kFullTurn;
            // On screen y grows downwards: counter-clockwise is the canvas's
            // anticlockwise, at the negated parametric angle.
            ctx.moveTo(x + rx * Math.cos(from), y - ry * Math.sin(from));
            ctx.ellipse(x, y, rx, ry, 0, -from, -(from + sweep), true);
        }
        ctx.strokeStyle = cssColour(colour);
        ctx.stroke();
    }
}
