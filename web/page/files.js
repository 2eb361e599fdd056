// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The melody file's buttons on the page, as the desktop has them: 開く
// (Ctrl+O) opens a .onkai file, 保存 (Ctrl+S; Ctrl+Shift+S under another
// name) downloads the melody's file, 書き出し (Ctrl+E) downloads it as MIDI,
// WAV or PNG, 印刷 (Ctrl+P) prints the lesson page (which the browser's
// print dialog also saves as PDF). A file dropped on the page opens as 開く
// opens one; the page reads a copy and never moves it. Also the about box.
//
// A melody is never lost without asking: while it differs from the file last
// opened or saved (or, before either, holds a note), 開く, a drop and 終了
// first ask 保存しますか？, saying which file has the changes (保存 downloads
// it as 保存 does, 保存しない goes on, キャンセル stops), and leaving or
// reloading the page has the browser ask, until the lesson has ended. An
// opened file's scale, instrument and tempo are the lesson's, and the lists
// show them, as on the desktop. The page's
// title names the file last opened or saved and marks unsaved changes with a
// leading "*", as the desktop's window title does, and a save says so in the
// status line for a while. 保存 offers the name made from who made the
// melody (5年2組03番_やまだ.onkai, the core's melodyFileBase), and a print
// gives the page that name as its title while it prints, which the print
// dialog takes for a PDF's name.
//
// Everything runs on the page's thread. A refused file leaves the melody as
// it was and says why in a message box. Only one box or file chooser is
// open at a time: a shortcut pressed while one is open does nothing.

import {addAboutButton} from './about.js';
import {askName, askThree, choose, showMessage} from './dialogs.js';
import {tables as coreTables} from './layout.js';
import {drawStaff, LessonPage} from './lessonpage.js';
import * as strings from './strings.js';

// The largest melody file opened, in bytes: the core's reader's limit.
export const kMaxMelodyFileBytes = coreTables.maxMelodyFileBytes;

// How long a download's object URL is kept after its click starts it.
const kDownloadUrlMs = 60_000;

// Starts a download of `bytes` (a Uint8Array, or a string written as UTF-8)
// named `name`.
export function download(bytes, name, type) {
    const blob = new Blob([bytes], {type});
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), kDownloadUrlMs);
}

function loadImage(url) {
    const image = new Image();
    image.src = url;
    return image.decode().then(() => image);
}

// Gives the form's file buttons and the shortcuts their work, and adds the
// about button. `form` is the page's Form, `lesson` what createLesson made,
// `sound` the page's sound (the lesson's wavFile renders through it; without
// one the chooser offers no WAV).
// Call once per page. Returns the actions, for the page's own use:
// {open(), save(), saveAs(), exportAsked(), exportAs(row), print(),
// drop(file), openLink(text, wanted), mayEnd(), aboutButton, modified()}; each but modified resolves
// with whether it was done (mayEnd: whether the lesson may end, asked over
// unsaved changes; a melody is saved first if so answered); modified() says
// whether the melody has unsaved changes.
export function connectFiles({form, lesson, sound = null}) {
    // The chooser's forms, the core's rows; PDF is 印刷's.
    const exportForms = coreTables.exportChoices.filter((row) => sound || row.suffix !== 'wav');
    const melodyFile = coreTables.melodyFile;
    const lessonPage = new LessonPage(form);
    // The staff picture at 1:1 for the PNG; the printed page draws the
    // desktop's printed ink instead.
    const staffPicture = loadImage('pictures/builtin/staff.jpg');

    // One file task at a time (a question, a file chooser, a save): a second
    // press meanwhile is not taken. `done` resolves when the task under way
    // ends.
    let busy = false;
    let done = Promise.resolve();
    const once = (work) => async (...args) => {
        if (busy)
            return undefined;
        busy = true;
        let ended;
        done = new Promise((resolve) => {
            ended = resolve;
        });
        try {
            return await work(...args);
        } finally {
            busy = false;
            ended();
        }
    };
    // As once(), but what comes while a task is under way waits for it to
    // end rather than being dropped: a link comes from outside the page (its
    // address changed), and is gone from the address bar once taken.
    const inTurn = (work) => {
        const run = once(work);
        return async (...args) => {
            while (busy)
                await done;
            return run(...args);
        };
    };
    const title = form.layout.windowTitle;
    const fail = (first, reason) => showMessage(form, {title, text: `${first}\n${reason}`});

    // The core keeps the melody as last opened or saved and that file's
    // name ('' before either), and tells unsaved changes and the title.
    const modified = () => lesson.modified();
    const keptName = () => lesson.fileName();
    const showTitle = () => {
        document.title = lesson.title();
    };
    lesson.onChanged = showTitle;
    let statusTimer = null;
    const showStatus = (text) => {
        form.statusLine.textContent = text;
        clearTimeout(statusTimer);
        statusTimer = setTimeout(() => {
            form.statusLine.textContent = '';
        }, form.layout.statusShownMs);
    };
    // Before the melody on screen is replaced: resolves with whether to go on.
    const mayDiscard = async () => {
        if (!modified())
            return true;
        const which = keptName() ? strings.files.unsavedChanges(keptName()) : strings.files.notSaved;
        const answer = await askThree(form, {
            title,
            text: `${strings.files.askSave}\n${which}`,
            yes: strings.files.save,
            no: strings.files.discard,
            cancel: strings.files.cancel,
        });
        if (answer === 'yes')
            saveAs(offeredName());
        return answer !== 'cancel';
    };

    // Opens `file` (a File or Blob with a name); true when the melody was taken.
    const openFile = async (file) => {
        let text;
        if (file.size > kMaxMelodyFileBytes) {
            await fail(strings.files.openFailed(file.name), strings.files.tooLarge);
            return false;
        }
        try {
            text = await file.text();
        } catch {
            await fail(strings.files.openFailed(file.name), strings.files.unreadable);
            return false;
        }
        const refusal = lesson.openMelody(text);
        if (refusal) {
            await fail(strings.files.openFailed(file.name), refusal);
            return false;
        }
        form.showOptions(lesson.options());
        lesson.keep(file.name);
        showTitle();
        return true;
    };

    // The chooser stays in the page; what it gives opens as a drop does. A
    // dismissed chooser tells nothing (not every browser fires its cancel).
    const chooser = document.createElement('input');
    chooser.type = 'file';
    chooser.accept = `.${melodyFile.suffix}`;
    chooser.hidden = true;
    document.body.append(chooser);
    chooser.addEventListener('change', () => {
        const file = chooser.files[0];
        chooser.value = '';
        if (file)
            openChosen(file);
    });

    // The name a save offers, the core's: from who made the melody and the
    // file last opened or saved; 旋律 when there is neither.
    const offeredName = () => lesson.melodyFileName(lesson.offeredBase());
    const saveAs = (name) => {
        const text = lesson.melodyText();
        download(text, name, melodyFile.type);
        lesson.keep(name);
        showTitle();
        showStatus(strings.files.saved(name));
    };
    // What the chooser gave: asked about before the chooser was shown.
    const openChosen = once(openFile);

    const actions = {
        // The chooser is shown after the question, still within the press
        // (or the box's button press) that lets a page show it.
        open: async () => {
            if (busy)
                return false;
            if (modified()) {
                busy = true;
                let goOn = false;
                try {
                    goOn = await mayDiscard();
                } finally {
                    busy = false;
                }
                if (!goOn)
                    return false;
            }
            chooser.click();
            return true;
        },
        save: once(async () => {
            saveAs(offeredName());
            return true;
        }),
        saveAs: once(async () => {
            const name = await askName(form, {
                title: strings.files.saveAsTitle,
                label: strings.files.saveAsLabel,
                proposed: offeredName(),
                confirm: strings.files.save
            });
            if (!name)
                return false;
            saveAs(lesson.typedFileName(name));
            return true;
        }),
        exportAsked: once(async () => {
            const i = await choose(form, {
                title: strings.files.exportTitle,
                choices: exportForms.map((f) => f.filter),
                text: strings.files.exportNote
            });
            if (i < 0)
                return false;
            return exportAs(exportForms[i]);
        }),
        print: once(async () => {
            try {
                // The page's faces, which the writing lines are placed by.
                await Promise.all([form.faces.gothic, form.faces.mincho].map(
                    (family) => document.fonts.load(`16px ${family}`, '日')));
                lessonPage.update(lesson, keptName());
                await lessonPage.notes.decode();
            } catch {
                await showMessage(form, {title, text: strings.files.printFailed});
                return false;
            }
            window.print();
            return true;
        }),
        drop: once(async (file) => (await mayDiscard()) && openFile(file)),
        // A melody's link (a fragment, or a whole link), as 開く opens a
        // file: one that cannot be read says why and changes nothing, and
        // only one that can is asked about. Its melody is then the page's,
        // unchanged, from no file.
        // wanted() says, once the link's turn has come, whether it is still
        // to be opened (the lesson may have ended meanwhile).
        openLink: inTurn(async (text, wanted = () => true) => {
            if (!wanted())
                return false;
            const read = lesson.core.melodyFromLink(text);
            if (!read.melody) {
                await fail(strings.share.openFailed, read.error);
                return false;
            }
            if (!(await mayDiscard()))
                return false;
            const refusal = lesson.openLink(text);
            if (refusal) {
                await fail(strings.share.openFailed, refusal);
                return false;
            }
            form.showOptions(lesson.options());
            lesson.keep('');
            showTitle();
            return true;
        }),
        mayEnd: once(mayDiscard),
    };

    const exportAs = async (format) => {
        // Named after the melody's file, whoever made it (the core's name).
        const name = lesson.exportName(format.suffix);
        let bytes;
        try {
            bytes = await exportBytes(format.suffix);
        } catch (error) {
            const why = format.suffix === 'wav' ? strings.files.noSound(String(error?.message ?? error)) :
                                                  strings.files.noPicture;
            await fail(strings.files.exportFailed(name), why);
            return false;
        }
        download(bytes, name, format.type);
        return true;
    };
    const exportBytes = async (suffix) => {
        if (suffix === 'mid')
            return lesson.midiFile(lesson.exportBase());
        if (suffix === 'wav')
            return lesson.wavFile();
        const canvas = drawStaff(lesson, await staffPicture, 1);
        const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
        return new Uint8Array(await blob.arrayBuffer());
    };

    const buttons = Object.fromEntries(form.fileButtons.map((b) => [b.dataset.name, b]));
    const byButton = {
        OpenButton: actions.open,
        SaveButton: actions.save,
        ExportButton: actions.exportAsked,
        PrintButton: actions.print
    };
    for (const [name, action] of Object.entries(byButton))
        buttons[name]?.addEventListener('click', () => action());

    const kShortcuts = {o: actions.open, s: actions.save, e: actions.exportAsked, p: actions.print};
    document.addEventListener('keydown', (event) => {
        if (!event.ctrlKey || event.altKey || event.metaKey)
            return;
        const key = event.key.toLowerCase();
        const action = event.shiftKey ? (key === 's' ? actions.saveAs : null) : kShortcuts[key];
        if (!action)
            return;
        event.preventDefault();  // the browser's own open, save and print
        if (!event.repeat)
            action();
    });

    // A print from the browser's own menu prints the lesson page too. While
    // it prints, the page's title is the offered name, which the print
    // dialog gives a PDF; the title comes back after it.
    window.addEventListener('beforeprint', () => {
        lessonPage.update(lesson, keptName());
        document.title = lesson.offeredBase();
    });
    window.addEventListener('afterprint', showTitle);

    const hasFile = (event) => [...(event.dataTransfer?.types ?? [])].includes('Files');
    // Any file dropped is the page's, so that the browser never leaves the
    // lesson to show it; one that is no melody is refused as 開く refuses it.
    const takeDrag = (event) => {
        if (!hasFile(event))
            return;
        event.preventDefault();
        event.dataTransfer.dropEffect = 'copy';
    };
    document.addEventListener('dragenter', takeDrag);
    document.addEventListener('dragover', takeDrag);
    document.addEventListener('drop', (event) => {
        if (!hasFile(event))
            return;
        event.preventDefault();
        const file = event.dataTransfer.files[0];
        if (file)
            actions.drop(file);
    });

    // Leaving or reloading the page with unsaved changes: the browser asks;
    // once the lesson has ended (終了, which asked), it does not.
    window.addEventListener('beforeunload', (event) => {
        if (lesson.ended() || !modified())
            return;
        event.preventDefault();
        event.returnValue = '';
    });

    return {...actions, exportAs: once(exportAs), aboutButton: addAboutButton(form), modified};
}
