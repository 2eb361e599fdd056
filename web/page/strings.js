// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Every string the page shows or speaks beyond the layout tables. The font
// subset is cut from the characters of the site's files (tools/web/fonts.sh),
// so a new string goes here, written out, and never built from code points.

// Spoken names of the grid's rows, top (D5) to bottom (D4), per scale; the
// folder holds that scale's pictures (the folk-song scale's lie at the top).
export const scales = Object.freeze([
    {id: 'minyo', name: '民謡音階', folder: '', spoken: ['高いレ', '高いド', 'ラ', 'ソ', 'ミ', 'レ']},
    {id: 'miyakobushi', name: '都節音階', folder: 'miyakobushi/',
     spoken: ['高いレ', 'シのフラット', 'ラ', 'ソ', 'ミのフラット', 'レ']},
    {id: 'ritsu', name: '律音階', folder: 'ritsu/', spoken: ['高いレ', 'シ', 'ラ', 'ソ', 'ミ', 'レ']},
    {id: 'ryukyu', name: '沖縄音階', folder: 'ryukyu/',
     spoken: ['高いレ', '高いドのシャープ', 'ラ', 'ソ', 'ファのシャープ', 'レ']},
]);

export const instruments = Object.freeze([
    {id: 'piano', name: 'ピアノ'},
    {id: 'koto', name: '箏'},
    {id: 'shamisen', name: '三味線'},
    {id: 'shakuhachi', name: '尺八'},
]);

export const tempos = Object.freeze([
    {name: 'ゆっくり', quarterMs: 600},
    {name: 'ふつう', quarterMs: 400},
    {name: 'はやい', quarterMs: 300},
]);
export const defaultQuarterMs = 400;

// Captions of the three lists, in the order of layout.selectorLists.
export const selectorCaptions = Object.freeze(['音階', '音色', '速さ']);

// The melody file's buttons, in the order of layout.fileButtons.
export const fileButtons = Object.freeze([
    {caption: '開く', name: 'OpenButton', tip: '旋律のファイルを開く (Ctrl+O)'},
    {caption: '保存', name: 'SaveButton', tip: '旋律をファイルに保存する (Ctrl+S、別名で保存は Ctrl+Shift+S)'},
    {caption: '書き出し', name: 'ExportButton', tip: 'MIDI、WAV、PNG、PDF に書き出す (Ctrl+E)'},
    {caption: '印刷', name: 'PrintButton', tip: '楽譜を印刷する (Ctrl+P)'},
]);

// What a grid button says: which note of the phrase, which pitch, and
// whether it is the one chosen for that note.
export function gridButtonName(slot, spokenName, chosen) {
    return `${slot + 1}番目の音 ${spokenName} ${chosen ? '選択中' : '未選択'}`;
}

export const tips = Object.freeze({
    Command1: '初期画面（Ctrl+R）',
    Command2: '２小節再生（Ctrl+2）',
    Command3: '４小節再生（Ctrl+4）',
});

export const staffName = '楽譜';
export const ended = Object.freeze({
    message: 'レッスンを終了しました。',
    again: 'もう一度始める',
});
