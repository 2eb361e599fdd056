// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Every string of the page's own: the scales, instruments, tempi and
// captions are the core's tables (layout.js), the grid buttons' names the
// core's gridButtonName, and the core's messages its catalogue (messages.js).
// The font subset is cut from the characters of the site's files
// (tools/web/fonts.sh), so a new string goes here, written out, and never
// built from code points.

import {melodyFileTooLarge, text} from './messages.js';

// The 名前 button (its caption is the core's, tables.classButtonCaptions[0])
// and its box: who uses this device, kept in this browser only.
export const pupil = Object.freeze({
    name: 'PupilButton',
    tip: '年・組・番・名前を入れる (このブラウザーだけに残ります)',
    fields: ['年', '組', '番', '名前'],
    ok: 'OK',
});

export const tips = Object.freeze({
    Command1: '初期画面（Ctrl+R）',
    Command2: '２小節再生（Ctrl+2）',
    Command3: '４小節再生（Ctrl+4）',
});

export const staffName = '楽譜';
// A tempo list's item for a quarter of `ms` milliseconds that no preset has
// (a melody file's own), as the desktop's list shows it.
export const otherTempo = (ms) => `${ms}ミリ秒`;
export const ended = Object.freeze({
    message: 'レッスンを終了しました。',
    again: 'もう一度始める',
});

// The melody file's work on the page (files.js): the message box, the
// export chooser, the printed lesson page. The downloads' names, the
// melody file's suffix and type and the export forms are the core's.
export const files = Object.freeze({
    // 「name」を開けませんでした。 then the reason on a line of its own.
    openFailed: (name) => `「${name}」を開けませんでした。`,
    exportFailed: (name) => `「${name}」に書き出せませんでした。`,
    // A file too large to read, refused as the core refuses its bytes.
    tooLarge: text(melodyFileTooLarge),
    unreadable: 'ファイルを読めませんでした。',
    noSound: (why) => `音を作れませんでした (${why})。`,
    noPicture: 'PNG の画像を作れませんでした。',
    printFailed: '印刷できませんでした。',
    ok: 'OK',
    cancel: 'キャンセル',
    saveAsTitle: '旋律を保存',
    saveAsLabel: 'ファイル名',
    save: '保存',
    exportTitle: '書き出し',
    exportNote: 'PDF は 印刷 から「PDF に保存」で作れます。',
    exporting: '書き出しています…',
    // Asked before an unsaved melody would be lost.
    askSave: '保存しますか？',
    // What the status line says for a while after a save.
    saved: (name) => `「${name}」に保存しました。`,
    // Below it: the melody was never opened or saved, or the file it was.
    notSaved: 'この旋律はまだ保存されていません。',
    unsavedChanges: (name) => `「${name}」に保存していない変更があります。`,
    discard: '保存しない',
});

// The about box: every part of the site and its licence, each linking to
// the licence file the site ships (tools/build-web.sh puts them in licenses/).
export const about = Object.freeze({
    button: {caption: '情報', name: 'AboutButton', tip: 'onkai について、使っている部品とライセンス'},
    title: 'onkai について',
    intro: '日本の音階で旋律を作る音楽の授業のためのプログラムです。ウェブ版は次の部品でできています。',
    close: '閉じる',
    licenceLink: 'ライセンス',
    sourceLink: 'ソース',
    components: [
        {
            name: 'onkai',
            part: 'このページと、WebAssembly にした onkai の中核',
            licence: 'MIT License',
            file: 'licenses/onkai-LICENSE.txt'
        },
        {
            name: 'FluidSynth 2.4.6',
            part: '音を作るシンセサイザー（別のファイル audio/libfluidsynth-2.4.6.js、差し替えできます）',
            licence: 'GNU LGPL 2.1',
            file: 'licenses/LGPL-2.1.txt',
            source: 'licenses/README.md',
            sourceNote:
                'fluidsynth-emscripten (github.com/jet2jet/fluidsynth-emscripten) と FluidSynth v2.4.6 (github.com/FluidSynth/fluidsynth)'
        },
        {
            name: 'js-synthesizer 1.13.0',
            part: 'FluidSynth をブラウザーで動かす部分',
            licence: 'BSD 3-Clause License',
            file: 'licenses/js-synthesizer-LICENSE.txt'
        },
        {
            name: 'FluidR3_GM',
            part: '音色（onkai.sf2、Frank Wen の Fluid (R3) General MIDI SoundFont から四つの音色を切り出したもの）',
            licence: 'MIT License',
            file: 'licenses/FluidR3_GM-copyright.txt'
        },
        {
            name: 'IPA フォント',
            part:
                '文字（IPAPGothic と IPAPMincho をこのページの文字だけに減らし、名前を onkai Gothic、onkai Mincho に変えたもの）',
            licence: 'IPA Font License v1.0',
            file: 'licenses/IPA-Font-License.txt',
            source: 'fonts/README.txt',
            sourceNote: '元のフォントに戻す方法'
        },
        {
            name: 'emscripten',
            part: 'WebAssembly の実行時ライブラリー',
            licence: 'MIT License / University of Illinois/NCSA Open Source License',
            file: 'licenses/emscripten-copyright.txt'
        },
    ],
});

// The teacher's class view (class.html, class.js), reached by the lesson's
// クラス button (its caption is the core's, tables.classButtonCaptions).
export const classView = Object.freeze({
    buttonTip: 'クラスの旋律をまとめて見る、聞く、発表する',
    title: 'クラスの旋律',
    openFiles: 'ファイルを開く',
    openFolder: 'フォルダーを開く',
    dropHint: '旋律のファイル (.onkai)、フォルダー、zip をここにドロップできます。共有のリンクは貼り付けられます。',
    sortCaption: 'ならべかえ',
    sortByNumber: '番',
    sortByName: '名前',
    playAll: '順番に再生',
    stop: '停止',
    present: '発表',
    print: '印刷',
    midiZip: 'MIDI を zip で',
    wavZip: '音声 (WAV) を zip で',
    pair: 'ペアでせんりつづくり',
    pick: 'ペアに選ぶ',
    swap: '入れかえる',
    play: '再生',
    save: '保存',
    close: '閉じる',
    previous: '前へ',
    next: '次へ',
    lesson: 'レッスンにもどる',
    pairHint: 'ペアにする旋律を二つ選んでください。',
    // The pair's melody: bars 1-2 of the first named, bars 3-4 of the second.
    pairOf: (first, second) => `${first} の１・２小節と ${second} の３・４小節`,
    refusedTitle: '読めなかったファイル',
    count: (n) => `${n} 曲`,
    reading: '読んでいます…',
    writing: (done, all) => `書き出しています… ${done} / ${all}`,
    noMelodies: 'まだ旋律がありません。',
    // Why a file or a zip's entry was not read, where the core gives no reason.
    notZip: 'zip ファイルとして読めません。',
    zipEncrypted: 'パスワードのかかった zip の中身は読めません。',
    zipMethod: 'この zip の圧縮の方法には対応していません。',
    zipBroken: 'zip の中のこのファイルはこわれています。',
    // 5年2組3番
    gradeGroupNumber: ({grade, group, number}) =>
        `${grade ? `${grade}年` : ''}${group ? `${group}組` : ''}${number ? `${number}番` : ''}`,
    pupilJoiner: '・',
    linksTitle: 'リンクを貼り付ける (1 行に 1 つ)',
    readLinks: 'リンクを読む',
    // A card from a link, which has no file name: the links in pasting order.
    linkName: (n) => `リンク ${n}`,
    midiZipName: 'クラスの旋律 MIDI.zip',
    wavZipName: 'クラスの旋律 WAV.zip',
});

// 共有 (share.js): the box that gives the melody's link and its QR code, and
// the link opened (the message when it cannot be).
export const share = Object.freeze({
    button: {name: 'ShareButton', tip: '旋律のリンクと QR コードを作る'},
    title: '共有',
    withName: '名前も入れる',
    linkLabel: 'リンク',
    codeLabel: 'この旋律のリンクの QR コード',
    tooLong: 'リンクが長すぎて QR コードにできません。名前を入れないか、リンクをコピーして送ってください。',
    copy: 'コピー',
    copied: 'リンクをコピーしました。',
    copyFailed: 'コピーできませんでした。リンクを選んでコピーしてください。',
    shareSheet: 'ほかのアプリで送る',
    close: '閉じる',
    note: 'このリンクを開くと、この旋律が出ます。旋律はリンクの中にあり、どこにも送られません。',
    shareTitle: '旋律',
    openFailed: 'リンクの旋律を開けませんでした。',
});

// The touch layout (touchlayout.js): its undo button, doing what Ctrl+Z
// does, and the switch between it and the designed form, each caption
// naming the layout it goes to.
export const touch = Object.freeze({
    undo: {caption: '元に戻す', name: 'UndoButton', tip: '最後の操作を元に戻す (Ctrl+Z)'},
    toTouch: {caption: 'タッチ画面', name: 'LayoutSwitch', tip: '指で操作しやすい大きなボタンの画面にする'},
    toDesigned: '元の画面',
    toDesignedTip: 'パソコン版と同じ画面にする',
});
