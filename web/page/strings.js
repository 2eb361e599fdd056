// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Every string of the page's own: the scales, instruments, tempi and
// captions are the core's tables (layout.js), the grid buttons' names the
// core's gridButtonName. The font subset is cut from the characters of the
// site's files (tools/web/fonts.sh), so a new string goes here, written out,
// and never built from code points.

// The melody file's buttons, in the order of layout.fileButtons (their
// captions are the core's, tables.fileButtonCaptions).
export const fileButtons = Object.freeze([
    {name: 'OpenButton', tip: '旋律のファイルを開く (Ctrl+O)'},
    {name: 'SaveButton', tip: '旋律をファイルに保存する (Ctrl+S、別名で保存は Ctrl+Shift+S)'},
    {name: 'ExportButton', tip: 'MIDI、WAV、PNG、PDF に書き出す (Ctrl+E)'},
    {name: 'PrintButton', tip: '楽譜を印刷する (Ctrl+P)'},
]);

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
