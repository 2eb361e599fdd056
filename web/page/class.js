// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The teacher's class view: many melody files at once, from the file
// chooser (several files, or a folder), a drop (files and folders), a zip
// archive or pasted links (共有's, one a line), shown as cards, each with who made it (or the file's name), its
// staff as the core's DrawScore draws it, and its scale, instrument and
// tempo. A tap plays a card as the lesson's ４小節再生 plays it, through the
// page's sound and a lesson runner of this page's own; 順番に再生 plays them
// all in the order shown, marking the card and the note being played; 発表
// shows one across the whole screen, marked alike; 印刷 prints one lesson
// page a pupil; the class's MIDI or WAV files can be written as one zip; and
// two cards picked make a pair's melody (the core's joinPair).
//
// Files that cannot be read are listed with the reason (the core's, for a
// melody file) and do not stop the rest. Everything runs on the page's
// thread; reading and drawing 40 files is done at once, the sound and the
// exports are asynchronous. window.onkaiClass gives tests the view.

import {createSound} from './audio/sound.js';
import {createLesson, loadCore} from './core/lesson.js';
import {loadFaces} from './faces.js';
import {download, kMaxMelodyFileBytes} from './files.js';
import {Form} from './form.js';
import {layout, tables} from './layout.js';
import {drawStaff, kStaffPicture, LessonPage, lessonText} from './lessonpage.js';
import {kStaffUnit, StaffCanvas} from './staffcanvas.js';
import * as strings from './strings.js';
import {looksLikeZip, readZip, writeZip, ZipError, ZipRefusal} from './zipfile.js';

const S = strings.classView;
const kMelodySuffix = `.${tables.melodyFile.suffix}`;
// A card's staff: the picture at this share of its size, in CSS pixels.
const kCardStaffScale = 0.3;
const kCardsAtOnce = 8;       // cards made and drawn between two chances for input
const kPauseBetweenMs = 600;  // 順番に再生: silence between two melodies
// A mark's ring around the head being played, in picture pixels.
const kMarkRadius = 20;
const kMarkPen = 5;
const kMarkColour = 'rgba(230, 80, 0, 0.85)';
const kMarkBand = 'rgba(230, 80, 0, 0.18)';
const kMarkBandWidth = 34;
const kPresentationShare = 0.94;  // of the screen's width, the staff in 発表

const zipReasons = {
    [ZipRefusal.notZip]: S.notZip,
    [ZipRefusal.encrypted]: S.zipEncrypted,
    [ZipRefusal.method]: S.zipMethod,
    [ZipRefusal.broken]: S.zipBroken,
};

const baseOf = (name) => {
    const file = name.slice(name.lastIndexOf('/') + 1);
    const dot = file.lastIndexOf('.');
    return dot > 0 ? file.slice(0, dot) : file;
};
// What a system leaves in folders and archives beside the files (macOS's
// .DS_Store and ._ copies, its zips' __MACOSX folder, Windows' desktop.ini
// and Thumbs.db): passed over, never listed as refused.
const isSystemFile = (path) => {
    const parts = path.split('/');
    const file = parts[parts.length - 1];
    return file.startsWith('.') || parts.includes('__MACOSX') || /^(desktop\.ini|thumbs\.db)$/i.test(file);
};
const collator = new Intl.Collator('ja', {numeric: true});
// 番 as a number (full-width digits too), or null.
const numberOf = (text) => {
    const digits = String(text ?? '').replace(/[０-９]/g, (d) => String(d.charCodeAt(0) - 0xff10));
    return /^\d+$/.test(digits.trim()) ? Number(digits) : null;
};

// A staff surface that draws nothing: the runner's lesson draws its staff
// on it, the cards draw their own.
const kNoStaff = Object.freeze(Object.fromEntries([
    'clear', 'setDrawWidth', 'setFillStyle', 'setFillColor', 'line', 'circle', 'arc', 'polygon'
].map((method) => [method, () => {}])));

// The files of a drop, folders walked (DataTransferItem.webkitGetAsEntry),
// each with its path; a browser without entries gives the files alone.
async function droppedFiles(dataTransfer) {
    const entries =
        [...(dataTransfer.items ?? [])].map((item) => (item.kind === 'file' ? item.webkitGetAsEntry?.() : null));
    if (entries.length === 0 || entries.some((e) => !e))
        return [...dataTransfer.files].map((file) => ({path: file.name, file}));
    const out = [];
    const walk = async (entry) => {
        if (entry.isFile) {
            const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
            out.push({path: entry.fullPath.replace(/^\//, ''), file});
            return;
        }
        const reader = entry.createReader();
        for (;;) {
            const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
            if (batch.length === 0)
                break;
            for (const child of batch)
                await walk(child);
        }
    };
    for (const entry of entries)
        await walk(entry);
    return out;
}

// The lesson page's sheet needs only these of the lesson's form.
function sheetForm(faces) {
    return {layout, faces, baselineCache: new Map(), blinkBaseline: Form.prototype.blinkBaseline};
}

class ClassView {
    constructor({core, sound, faces}) {
        this.core = core;
        this.sound = sound;
        this.faces = faces;
        this.cards = [];
        this.refused = [];  // [{path, reason}]
        this.links = 0;     // links read, which name their cards
        this.sort = 'number';
        this.picked = [];    // cards, in the order picked
        this.pairOrder = 0;  // 0: the first picked opens, 1: the other way round
        this.runner = null;
        this.playing = null;     // {card, generation}
        this.playingAll = null;  // the latest 順番に再生's promise (playAll)
        this.generation = 0;
        this.sheets = [];
        this.presented = null;
        this.sheetForm = sheetForm(faces);
        this.list = document.getElementById('cards');
        this.status = document.getElementById('status');
        this.lastLoad = null;
        this.buildControls();
    }

    button(action) { return document.querySelector(`[data-action="${action}"]`); }

    buildControls() {
        document.title = S.title;
        document.body.style.fontFamily = this.faces.gothic;
        document.querySelector('.toolbar h1').textContent = S.title;
        document.querySelector('.hint').textContent = S.dropHint;
        document.querySelector('.sortcaption').textContent = S.sortCaption;
        document.querySelector('.lessonlink').textContent = S.lesson;
        document.querySelector('#refused h2').textContent = S.refusedTitle;
        document.querySelector('#links summary').textContent = S.linksTitle;
        const linkBox = document.querySelector('#links textarea');
        linkBox.setAttribute('aria-label', S.linksTitle);
        const sort = this.button('sort');
        sort.options[0].textContent = S.sortByNumber;
        sort.options[1].textContent = S.sortByName;
        sort.addEventListener('change', () => {
            this.sort = sort.value;
            this.showCards();
        });
        const captions = {
            openFiles: S.openFiles,
            openFolder: S.openFolder,
            playAll: S.playAll,
            stop: S.stop,
            present: S.present,
            pair: S.pair,
            print: S.print,
            midiZip: S.midiZip,
            wavZip: S.wavZip,
            readLinks: S.readLinks,
            pairPlay: S.play,
            pairSwap: S.swap,
            pairSave: S.save,
            pairClose: S.close,
            presentPrevious: S.previous,
            presentPlay: S.play,
            presentNext: S.next,
            presentClose: S.close,
        };
        for (const [action, caption] of Object.entries(captions))
            this.button(action).textContent = caption;

        const chooser = (folder) => {
            const input = document.createElement('input');
            input.type = 'file';
            input.multiple = true;
            input.hidden = true;
            if (folder)
                input.webkitdirectory = true;
            else
                input.accept = `${kMelodySuffix},.zip,application/zip`;
            input.dataset.chooser = folder ? 'folder' : 'files';
            input.addEventListener('change', () => {
                const files = [...input.files].map((file) => ({path: file.webkitRelativePath || file.name, file}));
                input.value = '';
                this.add(files);
            });
            document.body.append(input);
            return input;
        };
        const filesInput = chooser(false);
        const folderInput = chooser(true);
        this.button('openFiles').addEventListener('click', () => filesInput.click());
        this.button('openFolder').addEventListener('click', () => folderInput.click());
        this.button('readLinks').addEventListener('click', () => {
            const text = linkBox.value;
            linkBox.value = '';
            this.addLinks(text);
        });
        // Links pasted anywhere but in a field are read at once.
        document.addEventListener('paste', (event) => {
            if (event.target.closest?.('input, textarea, select'))
                return;
            const text = event.clipboardData?.getData('text/plain') ?? '';
            if (text.trim() === '')
                return;
            event.preventDefault();
            this.addLinks(text);
        });
        this.button('playAll').addEventListener('click', () => {
            this.playingAll = this.playAll();
        });
        this.button('stop').addEventListener('click', () => this.stop());
        this.button('present').addEventListener('click', () => this.present(this.ordered()[0]));
        this.button('pair').addEventListener('click', () => this.showPair());
        this.button('print').addEventListener('click', () => this.print());
        this.button('midiZip').addEventListener('click', () => this.writeZip('mid'));
        this.button('wavZip').addEventListener('click', () => this.writeZip('wav'));
        this.button('pairPlay').addEventListener('click', () => this.pairCard && this.play(this.pairCard));
        this.button('pairSwap').addEventListener('click', () => {
            this.pairOrder = 1 - this.pairOrder;
            this.showPair();
        });
        this.button('pairSave').addEventListener('click', () => this.savePair());
        this.button('pairClose').addEventListener('click', () => {
            document.getElementById('pairview').hidden = true;
        });
        this.button('presentPrevious').addEventListener('click', () => this.presentStep(-1));
        this.button('presentNext').addEventListener('click', () => this.presentStep(1));
        this.button('presentPlay').addEventListener('click', () => this.presented && this.play(this.presented));
        this.button('presentClose').addEventListener('click', () => this.closePresentation());
        document.addEventListener('keydown', (event) => {
            if (event.key === 'Escape' && this.presented)
                this.closePresentation();
        });
        window.addEventListener('resize', () => this.presented && this.drawPresentation());

        const hasFiles = (event) => [...(event.dataTransfer?.types ?? [])].includes('Files');
        const take = (event) => {
            if (!hasFiles(event))
                return;
            event.preventDefault();
            event.dataTransfer.dropEffect = 'copy';
        };
        document.addEventListener('dragenter', take);
        document.addEventListener('dragover', take);
        document.addEventListener('drop', async (event) => {
            if (!hasFiles(event))
                return;
            event.preventDefault();
            this.add(await droppedFiles(event.dataTransfer));
        });
        // A print from the browser's own menu prints the class set too.
        window.addEventListener('beforeprint', () => this.updateSheets());
    }

    // Reads every non-blank line of `text` as a melody's link (a whole link
    // or its fragment) and adds its melody as add() adds a file's; a line
    // that is no link is listed as refused with the core's reason.
    addLinks(text) {
        const lines = text.split(/\r?\n/).map((line) => line.trim()).filter((line) => line !== '');
        return this.add(lines.map((line) => ({path: line, link: line})));
    }

    // Reads `files` ([{path, file}], zips among them expanded; or [{path,
    // link}] for links) and adds
    // their melodies to the view; files that are no melody are listed as
    // refused. Resolves once every card is shown with its staff drawn.
    async add(files) {
        const started = performance.now();
        this.status.textContent = S.reading;
        const read = await Promise.all(files.map(async ({path, file, link}) => {
            if (link !== undefined)
                return [{path, link}];
            if (/\.zip$/i.test(path) || file.type === 'application/zip')
                return this.readArchive(path, file);
            if (file.size > kMaxMelodyFileBytes)
                return [{path, reason: strings.files.tooLarge}];
            try {
                return [{path, text: await file.text()}];
            } catch {
                return [{path, reason: strings.files.unreadable}];
            }
        }));
        const items = read.flat().filter(({path}) => !isSystemFile(path));
        for (const [i, item] of items.entries()) {
            // Drawn a few at a time, so that a press is not kept waiting.
            if (i > 0 && i % kCardsAtOnce === 0) {
                this.showCards();
                await new Promise((resolve) => setTimeout(resolve));
            }
            if (item.reason) {
                if (!this.refused.some((r) => r.path === item.path && r.reason === item.reason))
                    this.refused.push(item);
                continue;
            }
            // The same file given again (a folder opened again once more
            // hand-ins came), or the same link, keeps its one card.
            const isLink = item.link !== undefined;
            const key = isLink ? `#${item.link.slice(item.link.indexOf('#') + 1)}` : `${item.path}\n${item.text}`;
            if (this.cards.some((card) => card.key === key))
                continue;
            const melody = isLink ? this.core.ClassMelody.fromLink(item.link) : new this.core.ClassMelody(item.text);
            const reason = melody.error();
            if (reason) {
                melody.delete();
                if (!this.refused.some((r) => r.path === item.path && r.reason === reason))
                    this.refused.push({path: item.path, reason});
                continue;
            }
            const path = isLink ? S.linkName(++this.links) : item.path;
            this.cards.push(this.makeCard(path, melody, key, isLink));
        }
        this.showRefused();
        this.showCards();
        this.lastLoad =
            {started, readyMs: performance.now() - started, cards: this.cards.length, refused: this.refused.length};
        performance.mark('onkai-class-ready');
        return this.lastLoad;
    }

    async readArchive(path, file) {
        let entries;
        try {
            const bytes = new Uint8Array(await file.arrayBuffer());
            if (!looksLikeZip(bytes))
                throw new ZipError(ZipRefusal.notZip);
            entries = await readZip(bytes);
        } catch (error) {
            return [{path, reason: zipReasons[error?.reason] ?? S.notZip}];
        }
        const decoder = new TextDecoder('utf-8');
        return entries.map((entry) => {
            const inner = `${path}/${entry.path}`;
            if (entry.refusal)
                return {path: inner, reason: zipReasons[entry.refusal]};
            if (entry.bytes.length > kMaxMelodyFileBytes)
                return {path: inner, reason: strings.files.tooLarge};
            return {path: inner, text: decoder.decode(entry.bytes)};
        });
    }

    // A card of the file at `path` (or of a link, named `path`) read as
    // `melody` (a ClassMelody, which the card owns); `key` tells the same
    // file or link given again.
    makeCard(path, melody, key, isLink = false) {
        const pupil = melody.pupil();
        const card = {
            key,
            path,
            isLink,
            melody,
            pupil,
            fileBase: baseOf(path),
            name: pupil.name || baseOf(path),
            number: numberOf(pupil.number),
            options: melody.options(),
            steps: melody.phraseSteps(),
            lengthMs: melody.phraseLengthMs(),
        };
        const element = document.createElement('li');
        element.className = 'card';
        element.tabIndex = 0;
        element.dataset.path = path;
        const heading = document.createElement('div');
        heading.className = 'heading';
        const name = document.createElement('span');
        name.className = 'name';
        name.textContent = card.name;
        const who = document.createElement('span');
        who.className = 'who';
        who.textContent = S.gradeGroupNumber(pupil);
        heading.append(name, who);
        const options = document.createElement('div');
        options.className = 'options';
        options.textContent = lessonText(card.options, this.core);
        const staff = this.makeStaff(card, kCardStaffScale);
        const foot = document.createElement('div');
        foot.className = 'heading';
        const file = document.createElement('span');
        file.className = 'file';
        file.textContent = path;
        const pick = document.createElement('label');
        pick.className = 'pick';
        const box = document.createElement('input');
        box.type = 'checkbox';
        box.addEventListener('change', () => this.setPicked(card, box.checked));
        pick.append(box, S.pick);
        const present = document.createElement('button');
        present.type = 'button';
        present.className = 'present';
        present.textContent = S.present;
        present.addEventListener('click', () => this.present(card));
        foot.append(file, pick, present);
        element.append(heading, staff.box, options, foot);
        element.addEventListener('click', (event) => {
            if (!event.target.closest('label, button, input'))
                this.play(card);
        });
        element.addEventListener('keydown', (event) => {
            if ((event.key === 'Enter' || event.key === ' ') && event.target === element) {
                event.preventDefault();
                this.play(card);
            }
        });
        card.element = element;
        card.staff = staff;
        card.pickBox = box;
        return card;
    }

    // A staff box at `scale` of the picture's size: the picture, the notes
    // (DrawScore through a StaffCanvas) and a layer for the playing mark.
    makeStaff(card, scale, ratio = window.devicePixelRatio || 1) {
        const box = document.createElement('div');
        box.className = 'staffbox';
        const width = Math.round(kStaffPicture.width * scale);
        const height = Math.round(kStaffPicture.height * scale);
        Object.assign(box.style, {width: `${width}px`, height: `${height}px`});
        const picture = document.createElement('img');
        picture.src = 'pictures/builtin/staff.jpg';
        picture.alt = '';
        const notesCanvas = document.createElement('canvas');
        notesCanvas.className = 'notes';
        const markCanvas = document.createElement('canvas');
        markCanvas.className = 'mark';
        box.append(picture, notesCanvas, markCanvas);
        const notes = new StaffCanvas(notesCanvas);
        notes.resize(width, height, kStaffPicture.width, kStaffPicture.height, ratio);
        card.melody.drawOn(notes);
        const mark = new StaffCanvas(markCanvas);
        mark.resize(width, height, kStaffPicture.width, kStaffPicture.height, ratio);
        return {box, notes, mark, markCanvas, markedSlot: null};
    }

    ordered() {
        const byName = (a, b) => collator.compare(a.name, b.name) || collator.compare(a.path, b.path);
        const cards = [...this.cards];
        if (this.sort === 'name')
            return cards.sort(byName);
        // By 番; cards without one after, by their files' names.
        return cards.sort((a, b) => {
            if (a.number !== null || b.number !== null) {
                if (a.number === null || b.number === null)
                    return a.number === null ? 1 : -1;
                if (a.number !== b.number)
                    return a.number - b.number;
            }
            return collator.compare(a.path, b.path);
        });
    }

    showCards() {
        const fragment = document.createDocumentFragment();
        for (const card of this.ordered())
            fragment.append(card.element);
        this.list.replaceChildren(fragment);
        this.status.textContent = this.cards.length ? S.count(this.cards.length) : S.noMelodies;
    }

    showRefused() {
        const section = document.getElementById('refused');
        const list = section.querySelector('ul');
        list.replaceChildren(...this.refused.map(({path, reason}) => {
            const item = document.createElement('li');
            const file = document.createElement('span');
            file.className = 'file';
            file.textContent = path;
            const why = document.createElement('span');
            why.className = 'reason';
            why.textContent = reason;
            item.append(file, ' ', why);
            return item;
        }));
        section.hidden = this.refused.length === 0;
    }

    // Marks slot `slot` (or none, null) on a staff: a ring around its head,
    // a band down the staff where it has no pitch chosen.
    markStaff(staff, card, slot) {
        if (staff.markedSlot === slot)
            return;
        staff.markedSlot = slot;
        const canvas = staff.markCanvas;
        const context = canvas.getContext('2d');
        context.setTransform(1, 0, 0, 1, 0, 0);
        context.clearRect(0, 0, canvas.width, canvas.height);
        if (slot === null)
            return;
        const at = card.melody.noteAt(slot);
        context.setTransform(canvas.width / kStaffPicture.width, 0, 0, canvas.height / kStaffPicture.height, 0, 0);
        const x = kStaffUnit.x * at.x;
        if (at.y === null) {
            context.fillStyle = kMarkBand;
            context.fillRect(x - kMarkBandWidth / 2, 0, kMarkBandWidth, kStaffPicture.height);
            return;
        }
        context.strokeStyle = kMarkColour;
        context.lineWidth = kMarkPen;
        context.beginPath();
        context.arc(x, kStaffUnit.y * at.y, kMarkRadius, 0, 2 * Math.PI);
        context.stroke();
    }

    async ensureRunner() {
        this.runner ??= await createLesson({view: {setGridPicture() {}}, staff: kNoStaff, sound: this.sound});
        return this.runner;
    }

    // Ends what plays now, silencing it; its card is unmarked.
    stop() {
        ++this.generation;
        if (this.runner && this.runner.depth() > 0) {
            this.runner.exit();
            this.runner.delete();
            this.runner = null;
        }
        this.sound?.dropScheduledNotes();
        this.unmark();
    }

    unmark() {
        if (!this.playing)
            return;
        const {card} = this.playing;
        card.element.classList.remove('playing');
        card.element.removeAttribute('aria-current');
        delete card.element.dataset.slot;
        this.markStaff(card.staff, card, null);
        if (this.presentedStaff)
            this.markStaff(this.presentedStaff, this.presented, null);
        this.playing = null;
    }

    // Plays `card` as ４小節再生 plays a melody, marking the card and each
    // note as it sounds; what played before is stopped. Resolves with
    // whether it played to its end (false when stopped).
    async play(card, generation = null) {
        if (generation === null) {
            this.stop();
            generation = this.generation;
        } else {
            this.unmark();
        }
        this.sound?.start();
        const runner = await this.ensureRunner();
        if (generation !== this.generation)
            return false;
        // A phrase still ending (its last rest) is not played over.
        if (runner.depth() > 0) {
            runner.exit();
            runner.delete();
            this.runner = null;
            return this.play(card, generation);
        }
        runner.openMelody(card.melody.text());
        runner.play(this.core.kFourBarSteps);
        // The marks follow the output: the time the first note is heard.
        const latencyMs = 1000 * ((this.sound?.context?.outputLatency ?? 0) + (this.sound?.context?.baseLatency ?? 0));
        const startMs = performance.now() + latencyMs;
        this.playing = {card, generation};
        card.element.classList.add('playing');
        card.element.setAttribute('aria-current', 'true');
        card.element.dataset.played = String((Number(card.element.dataset.played) || 0) + 1);
        return new Promise((resolve) => {
            const frame = () => {
                if (generation !== this.generation || this.playing?.card !== card) {
                    resolve(false);
                    return;
                }
                const elapsed = performance.now() - startMs;
                if (elapsed >= card.lengthMs) {
                    this.unmark();
                    resolve(true);
                    return;
                }
                let step = null;
                for (const s of card.steps) {
                    if (s.ms <= elapsed)
                        step = s;
                }
                const slot = step && step.slot >= 0 ? step.slot : null;
                if (slot === null)
                    delete card.element.dataset.slot;
                else
                    card.element.dataset.slot = String(slot);
                this.markStaff(card.staff, card, slot);
                if (this.presented === card && this.presentedStaff)
                    this.markStaff(this.presentedStaff, card, slot);
                requestAnimationFrame(frame);
            };
            requestAnimationFrame(frame);
        });
    }

    // 順番に再生: every card in the order shown, a pause between them, until
    // the last ends or 停止 (or another play) stops it. 発表, if open, follows.
    async playAll() {
        this.stop();
        const generation = this.generation;
        const cards = this.ordered();
        for (const [i, card] of cards.entries()) {
            if (this.presented)
                this.present(card, {keepPlaying: true});
            card.element.scrollIntoView?.({block: 'nearest'});
            if (!(await this.play(card, generation)))
                return false;
            if (i + 1 < cards.length)
                await new Promise((resolve) => setTimeout(resolve, kPauseBetweenMs));
            if (generation !== this.generation)
                return false;
        }
        return true;
    }

    present(card, {keepPlaying = false} = {}) {
        if (!card)
            return;
        if (!keepPlaying && this.playing && this.playing.card !== card)
            this.stop();
        const overlay = document.getElementById('presentation');
        const opening = overlay.hidden;
        this.presented = card;
        overlay.hidden = false;
        overlay.dataset.path = card.path;
        overlay.querySelector('.name').textContent = card.name;
        overlay.querySelector('.options').textContent =
            `${S.gradeGroupNumber(card.pupil)}${card.pupil.number || card.pupil.grade ? '　' : ''}` +
            lessonText(card.options, this.core);
        this.drawPresentation();
        if (opening)
            overlay.requestFullscreen?.().catch(() => {});
    }

    drawPresentation() {
        const card = this.presented;
        const scale = (kPresentationShare * window.innerWidth) / kStaffPicture.width;
        const staff = this.makeStaff(card, Math.min(scale, (0.5 * window.innerHeight) / kStaffPicture.height));
        document.querySelector('#presentation .staff').replaceChildren(staff.box);
        this.presentedStaff = staff;
        if (this.playing?.card === card)
            this.markStaff(staff, card, card.element.dataset.slot ? Number(card.element.dataset.slot) : null);
    }

    presentStep(delta) {
        const cards = this.ordered();
        const at = cards.indexOf(this.presented);
        const next = cards[(at + delta + cards.length) % cards.length];
        this.present(next);
    }

    closePresentation() {
        document.getElementById('presentation').hidden = true;
        this.presented = null;
        this.presentedStaff = null;
        if (document.fullscreenElement)
            document.exitFullscreen?.().catch(() => {});
    }

    setPicked(card, picked) {
        this.picked = this.picked.filter((c) => c !== card);
        if (picked)
            this.picked.push(card);
        // Two at most: a third picked lets the first go.
        while (this.picked.length > 2) {
            const dropped = this.picked.shift();
            dropped.pickBox.checked = false;
            dropped.element.classList.remove('picked');
        }
        card.element.classList.toggle('picked', picked);
        this.button('pair').disabled = this.picked.length !== 2;
        this.pairOrder = 0;
    }

    // The pair's melody, the picked cards in the order chosen.
    pairMelody() {
        if (this.picked.length !== 2)
            return null;
        const [opening, closing] = this.pairOrder === 0 ? this.picked : [...this.picked].reverse();
        return {opening, closing, melody: opening.melody.pairWith(closing.melody)};
    }

    showPair() {
        const pair = this.pairMelody();
        const view = document.getElementById('pairview');
        if (!pair) {
            this.status.textContent = S.pairHint;
            return;
        }
        if (this.pairCard) {
            if (this.playing?.card === this.pairCard)
                this.stop();
            this.pairCard.melody.delete();
        }
        const {opening, closing, melody} = pair;
        const card = {
            path: '',
            melody,
            pupil: melody.pupil(),
            name: [opening.name, closing.name].join(S.pupilJoiner),
            options: melody.options(),
            steps: melody.phraseSteps(),
            lengthMs: melody.phraseLengthMs(),
            opening,
            closing,
        };
        card.staff = this.makeStaff(card, kCardStaffScale);
        const element = view.querySelector('.card');
        const name = document.createElement('div');
        name.className = 'name';
        name.textContent = card.name;
        const options = document.createElement('div');
        options.className = 'options';
        options.textContent = lessonText(card.options, this.core);
        element.replaceChildren(name, card.staff.box, options);
        card.element = element;
        this.pairCard = card;
        view.querySelector('h2').textContent = S.pairOf(opening.name, closing.name);
        view.hidden = false;
    }

    // The name a card's files are written under, without the suffix: made
    // from who made it, as the lesson's 保存 offers it (the core's
    // melodyFileBase), else from `fileBase`.
    fileBaseOf(card, fileBase = card.fileBase) { return this.core.melodyFileBase(card.pupil, fileBase) || fileBase; }

    // Downloads the pair's melody file, named after both.
    savePair() {
        const card = this.pairCard;
        if (!card)
            return null;
        const name = `${this.fileBaseOf(card, [card.opening.fileBase, card.closing.fileBase].join(S.pupilJoiner))}` +
            kMelodySuffix;
        const text = card.melody.text();
        download(text, name, tables.melodyFile.type);
        return {name, text};
    }

    // The lesson page's sheet of each card in the order shown, made once
    // each and drawn afresh; synchronous, for a beforeprint handler.
    updateSheets() {
        const cards = this.ordered();
        while (this.sheets.length < cards.length)
            this.sheets.push(new LessonPage(this.sheetForm, {id: null}));
        this.sheets.forEach((sheet, i) => {
            const card = cards[i];
            if (card) {
                document.body.append(sheet.element);
                const lesson = {
                    core: this.core,
                    options: () => card.options,
                    pupil: () => card.pupil,
                    drawOn: (surface) => card.melody.drawOn(surface),
                    linkFragment: (pupil) => card.melody.linkFragment(pupil ?? null),
                };
                // The sheet's QR code opens the melody in the lesson, beside this page.
                sheet.update(
                    lesson, card.isLink ? '' : `${card.fileBase}${kMelodySuffix}`,
                    new URL('./', window.location.href).href);
            } else {
                sheet.element.remove();
            }
        });
        return this.sheets.slice(0, cards.length);
    }

    // Prepares the class set's sheets and opens the browser's print;
    // resolves with the number of sheets (0, opening nothing, without cards).
    async print() {
        if (this.cards.length === 0) {
            this.status.textContent = S.noMelodies;
            return 0;
        }
        await Promise.all(
            [this.faces.gothic, this.faces.mincho].map((family) => document.fonts.load(`16px ${family}`, '日')));
        const sheets = this.updateSheets();
        await Promise.all(sheets.map((sheet) => sheet.notes.decode?.().catch(() => {})));
        window.print();
        return sheets.length;
    }

    // The class's MIDI files (the core's writer) or WAV files (the page's
    // synthesizer, as the lesson's 書き出し renders them) as one zip of
    // stored entries, in the order shown, downloaded. Resolves with the
    // zip's name and bytes; with null, downloading nothing, when there is no
    // card.
    async writeZip(suffix) {
        const cards = this.ordered();
        if (cards.length === 0) {
            this.status.textContent = S.noMelodies;
            return null;
        }
        const files = [];
        const used = new Set();
        const unique = (base) => {
            let name = `${base}.${suffix}`;
            for (let n = 2; used.has(name); ++n)
                name = `${base} (${n}).${suffix}`;
            used.add(name);
            return name;
        };
        let renderer = null;
        try {
            for (const [i, card] of cards.entries()) {
                this.status.textContent = S.writing(i, cards.length);
                let bytes;
                if (suffix === 'mid') {
                    bytes = card.melody.midiFile(card.fileBase);
                } else {
                    renderer ??= await createLesson({view: {setGridPicture() {}}, staff: kNoStaff, sound: this.sound});
                    renderer.openMelody(card.melody.text());
                    bytes = await renderer.wavFile();
                }
                files.push({path: unique(this.fileBaseOf(card)), bytes});
            }
        } finally {
            renderer?.delete();
        }
        const zip = writeZip(files);
        const name = suffix === 'mid' ? S.midiZipName : S.wavZipName;
        download(zip, name, 'application/zip');
        this.status.textContent = S.count(this.cards.length);
        return {name, bytes: zip};
    }

    // The card's staff with the picture at 1:1, as the PNG export draws it.
    async staffPicture(card) {
        const image = new Image();
        image.src = 'pictures/builtin/staff.jpg';
        await image.decode();
        return drawStaff(card.melody, image, 1);
    }
}

async function start() {
    const sound = createSound();
    const [core, faces] = await Promise.all([loadCore(), loadFaces()]);
    sound.prepare();
    for (const type of ['pointerdown', 'touchend', 'keydown'])
        document.addEventListener(type, () => sound.start(), {capture: true, passive: true});
    const view = new ClassView({core, sound, faces});
    view.showCards();
    window.onkaiClass = view;
    document.documentElement.dataset.ready = 'true';
    // Offline use, as the lesson's page has it (main.js).
    navigator.serviceWorker?.register('sw.js').catch(() => {});
}

start();
