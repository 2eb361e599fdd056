// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Starts the page: the design faces, the pictures, the form fitted to the
// viewport, the input, the core's lesson (core/lesson.js) with the view it
// draws through and the sound it plays through (audio/sound.js).
//
// The lesson calls back, on the page's thread, into the view
// (setGridPicture(index, row, chosen): a row picture of the lesson's scale)
// and draws on the form's staff canvas. The sound is told start() at every
// press, touch and key, the first of which lets the browser start audio
// (iPads only from within a touch's own handler); until then the lesson's
// messages wait in the sound. 終了 ends the lesson, which silences the sound;
// over unsaved changes it first asks 保存しますか？ as 開く does (files.js).
//
// Two moments are marked for measurement (performance.mark): 'onkai-form'
// when the form is shown, 'onkai-ready' when the lesson is made and the
// sound is ready. window.onkaiPage gives tests the form, the view, the
// lesson and the sound.

import {createSound} from './audio/sound.js';
import {createLesson, loadCore} from './core/lesson.js';
import {loadFaces} from './faces.js';
// The files' buttons (open, save, export, print, a dropped file, about).
import {connectFiles} from './files.js';
import {faceMetrics} from './fontmetrics.js';
import {Form} from './form.js';
import {connectInput} from './input.js';
import {layout, tables} from './layout.js';
// 名前: who uses this device, kept in this browser.
import {connectPupil} from './pupil.js';
// 共有: the melody's link and QR code, and a link opened.
import {connectShare} from './share.js';
import * as strings from './strings.js';
import {TouchLayout} from './touchlayout.js';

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

// What the form is first drawn with: the first scale's built-in row
// pictures (the grid's faces until the lesson shows its own), the play
// buttons' and the staff's; all at once.
async function loadPictures() {
    const [firstRows, play, staff] = await Promise.all([
        Promise.all(tables.scales[0].builtinPictures.map(
            ([normal, sharper]) => loadPicture(`pictures/builtin/${normal}`, `pictures/builtin/${sharper}`))),
        builtin('play'),
        builtin('staff'),
    ]);
    return {rows: [firstRows], play, staff};
}

// `scaleOf()` is the lesson's scale: during a change of scale (a list's, or
// a melody file's) already the new one.
function makeView(form, scaleOf) {
    return {
        // The picture may still be loading; pictures arrive in call order.
        setGridPicture(index, row, chosen) {
            const [normal, chosenPicture] = tables.scales[scaleOf()].runtimePictures[row];
            const shown = loadPicture(`pictures/runtime/${chosen ? chosenPicture : normal}`);
            const previous = form.gridButtons[index].pending ?? Promise.resolve();
            const next = previous.then(() => shown).then((picture) => {
                form.setGridPicture(index, picture, chosen);
            }, () => form.setGridName(index, chosen));
            form.gridButtons[index].pending = next;
            form.gridButtons[index].chosen = chosen;
            form.setGridName(index, chosen);
        },
    };
}

// Ctrl+Z takes back the latest pick, clear or reset (初期画面, Ctrl+R) that
// changed the melody, as the desktop's does: the slots come back as they were
// before it, in the lesson's options of now, silently; repeated (or held
// down), the one before that, as far back as the lesson keeps. A key typed
// in a box's field is the field's. The touch layout's 元に戻す does the same.
function connectUndo(lesson, isEnded, button) {
    const undo = () => {
        if (!isEnded())
            lesson.undo();
    };
    document.addEventListener('keydown', (event) => {
        if (!event.ctrlKey || event.altKey || event.metaKey || event.shiftKey || event.key.toLowerCase() !== 'z' ||
            event.target.closest?.('input, dialog'))
            return;
        event.preventDefault();
        undo();
    });
    button.addEventListener('click', undo);
}

async function start() {
    document.title = layout.windowTitle;
    const core = loadCore();
    const [faces, pictures, {gridButtonName}] = await Promise.all([loadFaces(), loadPictures(), core]);
    const root = document.getElementById('form');
    const form = new Form(root, layout, {faces, metrics: faceMetrics, pictures, gridButtonName});
    const touch = new TouchLayout(form, () => fit());
    // Refitted whenever the viewport or the screen's density changes (a
    // window moved to another screen, or the browser zoomed), or the layout
    // is switched. The layout viewport's size, which a pinch zoom keeps.
    let density = null;
    const fit = () => {
        const ratio = window.devicePixelRatio || 1;
        const {clientWidth: width, clientHeight: height} = document.documentElement;
        if (touch.chosen()) {
            touch.fit(width, height, ratio);
        } else {
            touch.showDesigned();
            form.fit(width, height, ratio);
        }
        density?.removeEventListener('change', fit);
        density = window.matchMedia(`(resolution: ${ratio}dppx)`);
        density.addEventListener('change', fit);
    };
    window.addEventListener('resize', fit);
    fit();
    form.picture1.focus({preventScroll: true});
    performance.mark('onkai-form');
    // The synthesizer and the browser's audio output get ready while the
    // form is read, so that the first press is heard at once; the soundfont
    // and the worklet are fetched only now, so that on a slow network they
    // do not hold the form back.
    const sound = createSound();
    sound.prepare();

    let lesson = null;
    const view = makeView(form, () => (lesson ? lesson.options().scale : form.scaleIndex));
    let ended = false;
    const overlay = document.getElementById('ended');
    overlay.style.fontFamily = faces.gothic;
    overlay.querySelector('p').textContent = strings.ended.message;
    const again = overlay.querySelector('button');
    again.textContent = strings.ended.again;
    again.addEventListener('click', () => window.location.reload());

    for (const type of ['pointerdown', 'touchend', 'keydown'])
        document.addEventListener(type, () => sound.start(), {capture: true, passive: true});

    lesson = await createLesson({view, staff: form.staff, sound});
    // Before the files: a new melody already carries the device's names.
    const pupilButton = connectPupil({form, lesson, tables});
    const files = connectFiles({form, lesson, sound});
    const share = connectShare({form, lesson, files, isEnded: () => ended});
    // The buttons the files and 共有 added take their places in either layout.
    fit();
    const end = () => {
        ended = true;
        lesson.exit();
        overlay.hidden = false;
        again.focus({preventScroll: true});
    };
    // Unsaved changes are asked about first; while the question is open the
    // lesson goes on (nothing of it waits on the question), and a second
    // 終了 cannot be pressed.
    const exit = () => {
        if (ended)
            return;
        if (!files.modified()) {
            end();
            return;
        }
        files.mayEnd().then((goOn) => {
            if (goOn && !ended)
                end();
        });
    };
    // The class view opens beside the lesson, which goes on as it was.
    form.classButton.addEventListener('click', () => window.open('class.html', '_blank'));
    connectInput(form, () => (ended ? null : lesson), exit);
    connectUndo(lesson, () => ended, touch.undoButton);

    // Each list tells the lesson all three options, the others as shown,
    // which are the lesson's (a melody file's once one is opened).
    for (const list of form.lists) {
        list.addEventListener('change', () => {
            const options = form.listedOptions();
            form.showOptions(options);
            lesson.setOptions(options);
        });
    }

    window.onkaiPage = {
        form,
        touch,
        view,
        lesson,
        sound,
        files,
        share,
        pupilButton,
        get ended() { return ended; },
    };
    document.documentElement.dataset.ready = 'true';
    // A link's melody, when the page was opened with one.
    share.opening = share.openFromAddress();
    sound.ready.then(() => performance.mark('onkai-ready'), () => {});

    // Offline use where the browser allows it (secure pages); without it the
    // page works the same online. A new version of the site, installed while
    // a page of the old one was open, waits; if this page, just loaded, is
    // the only one open, the new version takes over and the page loads
    // again from it.
    navigator.serviceWorker?.register('sw.js')
        .then((registration) => {
            if (!navigator.serviceWorker.controller || !registration.waiting)
                return;
            navigator.serviceWorker.addEventListener('controllerchange', () => location.reload());
            registration.waiting.postMessage({type: 'take-over-if-alone'});
        })
        .catch(() => {});
}

start();
