// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Starts the page: the design faces, the pictures, the form fitted to the
// viewport, the input, and the view the lesson draws through.
//
// The lesson (made by the core's bindings: core.js re-exports createLesson
// from ./core/lesson.js when the site has them, else null) is an object with
//   click(index)   a grid button, index 0..83 (slot * 6 + row)
//   play(steps)    10: the first two bars, 22: all four
//   reset()        初期画面
//   exit()         終了: every sound stops
//   setOptions({scale, instrument, quarterMs})   optional: the lists changed
// made by createLesson(view); the sound it plays through, if any, is its
// `sound` property (see connect below). It calls back, on the page's thread,
// into the view:
//   setGridPicture(index, row, chosen)  row picture of the current scale
//   drawScore(draw)   draw(surface) issues the staff's calls (staffcanvas.js)
//   clearScore()
// A page without the core, or a test, connects a lesson of its own with
// window.onkaiPage.connect(lesson, sound). `sound` (web/audio's
// createSound(), or null) is told start() at every press, touch and key, the
// first of which lets the browser start audio (iPads only from within a
// touch's own handler), and silence() when the lesson ends.

import {layout} from './layout.js';
import {faceMetrics} from './fontmetrics.js';
import {Form} from './form.js';
import {connectInput} from './input.js';
import {createLesson} from './core.js';
import * as strings from './strings.js';

// Run-time picture names: row r's normal picture is <20 + r>.jpg, its chosen
// one <30 + r>.jpg, in the scale's folder.
const kNormalNameBase = 20;
const kChosenNameBase = 30;

const loaded = new Map();
function loadPicture(url, sharper = null) {
    if (!loaded.has(url)) {
        loaded.set(url, (async () => {
            const image = new Image();
            image.src = url;
            // The double-size version is decoded too, ready for the first
            // scaled paint.
            const sharperImage = sharper ? new Image() : null;
            if (sharperImage)
                sharperImage.src = sharper;
            await Promise.all([image.decode(), sharperImage?.decode()]);
            return {url, sharper, width: image.naturalWidth, height: image.naturalHeight};
        })());
    }
    return loaded.get(url);
}

const builtin = (name) => loadPicture(`pictures/builtin/${name}.jpg`, `pictures/builtin/${name}@2x.jpg`);

async function loadFaces() {
    const faces = [[layout.gothicFace, 'fonts/gothic.woff2'], [layout.minchoFace, 'fonts/mincho.woff2']];
    await Promise.all(faces.map(async ([family, url]) => {
        const face = new FontFace(family, `url("${url}")`);
        document.fonts.add(await face.load());
    }));
    const list = (face, substitutes) => [face, ...substitutes].map((f) => `"${f}"`).join(', ');
    return {gothic: list(layout.gothicFace, layout.gothicSubstitutes),
            mincho: list(layout.minchoFace, layout.minchoSubstitutes)};
}

async function loadPictures() {
    const rows = await Promise.all(strings.scales.map((scale) =>
        Promise.all([0, 1, 2, 3, 4, 5].map((row) => builtin(`${scale.folder}row${row}`)))));
    const [play, staff] = await Promise.all([builtin('play'), builtin('staff')]);
    return {rows, play, staff};
}

function makeView(form) {
    return {
        // The picture may still be loading; pictures arrive in call order.
        setGridPicture(index, row, chosen) {
            const scale = strings.scales[form.scaleIndex];
            const base = chosen ? kChosenNameBase : kNormalNameBase;
            const shown = loadPicture(`pictures/runtime/${scale.folder}${base + row}.jpg`);
            const previous = form.gridButtons[index].pending ?? Promise.resolve();
            const next = previous.then(() => shown).then((picture) => {
                form.setGridPicture(index, picture, chosen);
            }, () => form.setGridName(index, chosen));
            form.gridButtons[index].pending = next;
            form.gridButtons[index].chosen = chosen;
            form.setGridName(index, chosen);
        },
        drawScore(draw) {
            draw(form.staff);
        },
        clearScore() {
            form.staff.Clear();
        },
    };
}

async function start() {
    document.title = layout.windowTitle;
    const [faces, pictures] = await Promise.all([loadFaces(), loadPictures()]);
    const root = document.getElementById('form');
    const form = new Form(root, layout, {faces, metrics: faceMetrics, pictures});
    // Refitted whenever the viewport or the screen's density changes (a
    // window moved to another screen, or the browser zoomed).
    let density = null;
    const fit = () => {
        const ratio = window.devicePixelRatio || 1;
        form.fit(window.innerWidth, window.innerHeight, ratio);
        density?.removeEventListener('change', fit);
        density = window.matchMedia(`(resolution: ${ratio}dppx)`);
        density.addEventListener('change', fit);
    };
    window.addEventListener('resize', fit);
    fit();
    form.picture1.focus({preventScroll: true});

    const view = makeView(form);
    let lesson = null;
    let sound = null;
    let ended = false;
    const overlay = document.getElementById('ended');
    overlay.style.fontFamily = faces.gothic;
    overlay.querySelector('p').textContent = strings.ended.message;
    const again = overlay.querySelector('button');
    again.textContent = strings.ended.again;
    again.addEventListener('click', () => window.location.reload());

    const exit = () => {
        if (ended)
            return;
        ended = true;
        lesson?.exit();
        sound?.silence();
        overlay.hidden = false;
        again.focus({preventScroll: true});
    };
    connectInput(form, () => (ended ? null : lesson), exit);
    for (const type of ['pointerdown', 'touchend', 'keydown'])
        document.addEventListener(type, () => sound?.start(), {capture: true, passive: true});

    form.lists[0].addEventListener('change', () => {
        form.scaleIndex = form.lists[0].selectedIndex;
        form.gridButtons.forEach((button, index) => form.setGridName(index, Boolean(button.chosen)));
    });
    for (const list of form.lists) {
        list.addEventListener('change', () => lesson?.setOptions?.({
            scale: strings.scales[form.lists[0].selectedIndex].id,
            instrument: strings.instruments[form.lists[1].selectedIndex].id,
            quarterMs: strings.tempos[form.lists[2].selectedIndex].quarterMs,
        }));
    }

    window.onkaiPage = {
        form,
        view,
        get ended() { return ended; },
        connect(newLesson, newSound = null) {
            lesson = newLesson;
            sound = newSound;
        },
    };
    if (createLesson) {
        lesson = createLesson(view);
        sound = lesson.sound ?? null;
    }
    document.documentElement.dataset.ready = 'true';
    // Offline use where the browser allows it (secure pages); without it the
    // page works the same online.
    navigator.serviceWorker?.register('sw.js').catch(() => {});
}

start();
