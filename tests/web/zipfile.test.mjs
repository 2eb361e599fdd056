// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The class view's zip reading and writing (web/page/zipfile.js) in node,
// which has the browser's DecompressionStream: what an
// archiver's zips give, what is refused entry by entry and what whole, and
// the writer's archives read back by this reader and by Python's zipfile.
//   node --no-experimental-fetch --test tests/web/zipfile.test.mjs

import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {describe, test} from 'node:test';
import {deflateRawSync} from 'node:zlib';

import {crc32, readZip, writeZip, ZipError, ZipRefusal} from '../../web/page/zipfile.js';

const kText = Buffer.from('{"format": "onkai-melody", "version": 1}\n'.repeat(20));

// A one-entry archive as Python's zipfile writes it, with `comment` after
// the directory; ZIP_DEFLATED or ZIP_STORED; `streamed` as Python writes an
// entry whose size it does not know beforehand: with ZIP64 fields in its
// local header.
function pythonZip(method, comment = '', streamed = false) {
    const write = streamed ? '    with z.open(zipfile.ZipInfo("組/曲.onkai"), "w", force_zip64=True) as f:\n' +
            '        f.write(sys.stdin.buffer.read())\n' :
                             '    z.writestr("組/曲.onkai", sys.stdin.buffer.read())\n';
    const script = 'import io, sys, zipfile\n' +
        'out = io.BytesIO()\n' +
        `with zipfile.ZipFile(out, "w", zipfile.${method}) as z:\n` +
        `    z.comment = ${JSON.stringify(comment)}.encode()\n` + write + 'sys.stdout.buffer.write(out.getvalue())\n';
    return new Uint8Array(execFileSync('python3', ['-c', script], {input: kText}));
}

// Offsets within an archive whose first entry is named `name`.
const localFlags = 6;
const localMethod = 8;
const dataAt = (name) => 30 + Buffer.byteLength(name);
function centralAt(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset);
    for (let at = bytes.length - 22; at >= 0; --at) {
        if (view.getUint32(at, true) === 0x06054b50)
            return view.getUint32(at + 16, true);
    }
    throw new Error('no end of directory');
}
// A copy of `bytes` changed by `edit(copy, view)`.
function edited(bytes, edit) {
    const copy = bytes.slice();
    edit(copy, new DataView(copy.buffer));
    return copy;
}

describe('reading', () => {
    test('an archiver\'s zips, deflated or stored, with a comment or none, written as a stream', async () => {
        for (const [method, comment, streamed] of [
                 ['ZIP_DEFLATED', ''], ['ZIP_STORED', ''], ['ZIP_DEFLATED', 'クラス 5-2'],
                 ['ZIP_DEFLATED', '', true]]) {
            const entries = await readZip(pythonZip(method, comment, streamed));
            assert.deepEqual(entries.map((e) => e.path), ['組/曲.onkai'], method);
            assert.ok(Buffer.from(entries[0].bytes).equals(kText), method);
        }
    });

    test('entries refused one by one, with why', async () => {
        const deflated = pythonZip('ZIP_DEFLATED');
        const name = '組/曲.onkai';
        const cases = [
            [
                'encrypted', (c, v) => v.setUint16(centralAt(c) + 8, v.getUint16(centralAt(c) + 8, true) | 1, true),
                ZipRefusal.encrypted
            ],
            ['bzip2', (c, v) => v.setUint16(centralAt(c) + 10, 12, true), ZipRefusal.method],
            [
                'a byte of the data changed',
                (c) => {
                    c[dataAt(name) + 5] ^= 0x55;
                },
                ZipRefusal.broken
            ],
            ['a wrong CRC', (c, v) => v.setUint32(centralAt(c) + 16, 0x12345678, true), ZipRefusal.broken],
            ['its local header gone', (c, v) => v.setUint32(0, 0, true), ZipRefusal.broken],
            ['ZIP64 sizes', (c, v) => v.setUint32(centralAt(c) + 20, 0xffffffff, true), ZipRefusal.broken],
        ];
        for (const [what, edit, refusal] of cases) {
            const entries = await readZip(edited(deflated, edit));
            assert.deepEqual(entries, [{path: name, refusal}], what);
        }
        // Untouched, and with the local header's own flags and method
        // spoiled (the directory is what counts), it reads.
        const local = edited(deflated, (c, v) => {
            v.setUint16(localFlags, 0x0008, true);
            v.setUint16(localMethod, 99, true);
        });
        for (const bytes of [deflated, local])
            assert.ok(Buffer.from((await readZip(bytes))[0].bytes).equals(kText));
    });

    test('what is no zip, or one cut short, is refused whole', async () => {
        const whole = pythonZip('ZIP_STORED');
        for (const [what, bytes] of [
                 ['text', new TextEncoder().encode('PK not a zip at all, just text')],
                 ['cut before its end', whole.subarray(0, whole.length - 10)], ['empty', new Uint8Array(0)]]) {
            await assert.rejects(readZip(bytes), (e) => e instanceof ZipError && e.reason === ZipRefusal.notZip, what);
        }
    });
});

describe('writing', () => {
    test('stored entries with their CRC-32, read back here and by Python', async () => {
        assert.equal(crc32(new TextEncoder().encode('123456789')), 0xcbf43926);
        const files = [
            {path: '旋律 (1).mid', bytes: new Uint8Array([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6])},
            {path: 'やまだ.wav', bytes: new Uint8Array(deflateRawSync(kText))},
            {path: 'empty.mid', bytes: new Uint8Array(0)},
        ];
        const zip = writeZip(files, new Date(2027, 0, 3, 10, 30, 44));
        assert.deepEqual(await readZip(zip), files);
        const script = 'import json, sys, zipfile, io\n' +
            'z = zipfile.ZipFile(io.BytesIO(sys.stdin.buffer.read()))\n' +
            'assert z.testzip() is None\n' +
            'print(json.dumps([[i.filename, i.compress_type, i.file_size, list(i.date_time)] for i in z.infolist()]))\n';
        const listed = JSON.parse(execFileSync('python3', ['-c', script], {input: zip, encoding: 'utf8'}));
        assert.deepEqual(listed, files.map((f) => [f.path, 0, f.bytes.length, [2027, 1, 3, 10, 30, 44]]));
    });
});
