// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
// The core's WebAssembly in node: the lesson's shared cases, the melody file
// and the MIDI file, byte for byte as the desktop writes them.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {checkCase, lessonCases, runCase} from './cases.mjs';

const site = fileURLToPath(new URL('../../build/web/core/', import.meta.url));
// The ES module emscripten writes looks for these node globals of CommonJS.
globalThis.__dirname = site;
globalThis.require = createRequire(import.meta.url);
const {default: createOnkaiCore} = await import(`${site}onkai-core.mjs`);
const core = await createOnkaiCore({
    wasmBinary: readFileSync(`${site}onkai-core.wasm`),
});
const makeLesson = (view, sink) => new core.WebLesson(view, sink);

for (const c of lessonCases) {
    test(`lesson case: ${c.name}`, () => {
        checkCase(assert, runCase(makeLesson, c), c);
    });
}

// The melody files' shared cases, opened as the page opens a file's text.
const melodyFileCases =
    JSON.parse(readFileSync(fileURLToPath(new URL('../cases/melodyfiles.json', import.meta.url)), 'utf8')).cases;
const quietLesson = () => makeLesson(
    {
        staff: {
            clear() {},
            setDrawWidth() {},
            setFillStyle() {},
            setFillColor() {},
            line() {},
            circle() {},
            arc() {},
            polygon() {}
        },
        setGridPicture() {}
    },
    {send() {}, close() {}});
for (const c of melodyFileCases) {
    test(`melody file case: ${c.name}`, () => {
        const lesson = quietLesson();
        const refusal = lesson.openMelody(c.text);
        if (c.refused !== undefined) {
            assert.ok(refusal.includes(c.refused), refusal);
        } else {
            assert.equal(refusal, '');
            assert.deepEqual(Array.from(lesson.slotChoices()), c.slots);
            if (c.pupil) {
                const {grade, group, number, name} = lesson.pupil();
                assert.deepEqual({grade, class: group, number, name}, c.pupil);
            }
            if (c.written !== undefined)
                assert.equal(lesson.melodyText(), c.written);
        }
        lesson.delete();
    });
}

test('a file too large is refused in the same words by the page and by the core', async () => {
    // The page refuses it by its size before reading it; the core by its bytes.
    const {melodyFileTooLarge, text} = await import(`${site}../messages.js`);
    const lesson = quietLesson();
    const refusal = lesson.openMelody(' '.repeat(64 * 1024 + 1));
    assert.equal(refusal, text(melodyFileTooLarge));
    assert.equal(refusal, '旋律のファイルとしては大きすぎます (64 KiB まで)。');
    assert.equal(text(melodyFileTooLarge, 'en'), 'too large for a melody file (64 KiB at most)');
    lesson.delete();
});

test('the offered file name is the core\'s, as the desktop makes it', () => {
    const rows = [
        [{grade: '5', group: '2', number: '3', name: 'やまだ'}, '', '5年2組03番_やまだ'],
        [{grade: '5', group: '2', number: '3', name: ''}, 'lesson', '5年2組03番_lesson'],
        [{grade: '', group: '', number: '', name: 'a/b:c'}, '', 'a_b_c'],
        [{}, 'lesson', 'lesson'],
        [{}, '', ''],
    ];
    for (const [pupil, fileBase, offered] of rows)
        assert.equal(core.melodyFileBase(pupil, fileBase), offered, JSON.stringify(pupil));
    assert.equal(core.isPupilName({grade: '5', group: '', number: '', name: 'やまだ'}), true);
    assert.equal(core.isPupilName({grade: '', group: '', number: '', name: 'や\tまだ'}), false);
});

test('a melody carries the device\'s names unless its file has its own', () => {
    const lesson = quietLesson();
    const pupil = {grade: '5', group: '2', number: '3', name: 'やまだ'};
    assert.equal(lesson.setDevicePupil(pupil), true);
    assert.match(
        lesson.melodyText(), /"quarter_ms": 400, "grade": "5", "class": "2", "number": "3", "name": "やまだ"}\n$/);
    assert.equal(lesson.setDevicePupil({name: 'x'.repeat(65)}), false);
    assert.deepEqual({...lesson.devicePupil()}, pupil);
    const teachers = {grade: '', group: '', number: '', name: '先生'};
    assert.equal(lesson.setDevicePupil(teachers), true);
    const named =
        '{"format": "onkai-melody", "version": 1, "slots": [1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 0], "name": "はな"}';
    assert.equal(lesson.openMelody(named), '');
    assert.equal(lesson.pupil().name, 'はな');
    assert.equal(lesson.openMelody(named.replace(', "name": "はな"', '')), '');
    assert.equal(lesson.pupil().name, '先生');
    lesson.delete();
});

test('a melody file round-trips with the desktop\'s bytes', () => {
    const lesson = makeLesson(
        {
            staff: {
                clear() {},
                setDrawWidth() {},
                setFillStyle() {},
                setFillColor() {},
                line() {},
                circle() {},
                arc() {},
                polygon() {}
            },
            setGridPicture() {}
        },
        {send() {}, close() {}});
    const text =
        '{"format": "onkai-melody", "version": 1, "slots": [1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 0], "scale": "ryukyu", "instrument": "koto", "quarter_ms": 600}\n';
    assert.equal(lesson.openMelody(text), '');
    assert.equal(lesson.melodyText(), text);
    assert.deepEqual(Array.from(lesson.slotChoices()), [1, 2, 3, 4, 5, 6, 0, 6, 5, 4, 3, 2, 1, 0]);
    assert.match(lesson.openMelody('{"format": "other"}'), /旋律のファイルではありません/);
    assert.equal(lesson.melodyText(), text, 'a refused file leaves the melody');
    const midi = Buffer.from(lesson.midiFile('曲'));
    assert.equal(midi.toString('latin1', 0, 4), 'MThd');
    // The track's first event names it (UTF-8).
    assert.deepEqual([...midi.subarray(22, 29)], [0, 0xff, 0x03, 3, ...Buffer.from('曲')]);
    lesson.delete();
});
