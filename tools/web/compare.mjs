// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Pixel comparison of two screenshots, and the plain PNG reading and writing
// it needs (8-bit RGB or RGBA, not interlaced: what Qt and Chromium write).
//   node tools/web/compare.mjs A.png AX,AY B.png BX,BY W,H [DIFF.png]
// compares the W x H area at AX,AY of A with that at BX,BY of B, prints how
// many pixels differ, and writes DIFF.png (differing pixels red, the rest a
// faint copy of A).

import {readFileSync, writeFileSync} from 'node:fs';
import {resolve} from 'node:path';
import {fileURLToPath} from 'node:url';
import {deflateSync, inflateSync} from 'node:zlib';

const kSignature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

// {width, height, data}: data holds RGBA, 4 bytes a pixel, rows top down.
export function decodePng(bytes) {
    if (!bytes.subarray(0, 8).equals(kSignature))
        throw new Error('not a PNG file');
    let offset = 8;
    let header = null;
    const idat = [];
    while (offset < bytes.length) {
        const length = bytes.readUInt32BE(offset);
        const type = bytes.toString('latin1', offset + 4, offset + 8);
        const body = bytes.subarray(offset + 8, offset + 8 + length);
        if (type === 'IHDR') {
            header = {
                width: body.readUInt32BE(0),
                height: body.readUInt32BE(4),
                depth: body[8],
                colourType: body[9],
                interlace: body[12]
            };
        } else if (type === 'IDAT') {
            idat.push(body);
        } else if (type === 'IEND') {
            break;
        }
        offset += 12 + length;
    }
    const channels = {2: 3, 6: 4}[header?.colourType];
    if (!header || header.depth !== 8 || !channels || header.interlace !== 0)
        throw new Error('only 8-bit RGB or RGBA PNG files without interlacing are read');
    const {width, height} = header;
    const raw = inflateSync(Buffer.concat(idat));
    const stride = width * channels;
    const data = Buffer.alloc(width * height * 4);
    let previous = Buffer.alloc(stride);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
        for (let i = 0; i < stride; ++i) {
            const a = i >= channels ? line[i - channels] : 0;
            const b = previous[i];
            const c = i >= channels ? previous[i - channels] : 0;
            let add = 0;
            if (filter === 1)
                add = a;
            else if (filter === 2)
                add = b;
            else if (filter === 3)
                add = (a + b) >> 1;
            else if (filter === 4) {
                const p = a + b - c;
                const pa = Math.abs(p - a);
                const pb = Math.abs(p - b);
                const pc = Math.abs(p - c);
                add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            line[i] = (line[i] + add) & 0xff;
        }
        for (let x = 0; x < width; ++x) {
            const from = x * channels;
            const to = (y * width + x) * 4;
            data[to] = line[from];
            data[to + 1] = line[from + 1];
            data[to + 2] = line[from + 2];
            data[to + 3] = channels === 4 ? line[from + 3] : 255;
        }
        previous = line;
    }
    return {width, height, data};
}

function crc32(bytes) {
    let crc = 0xffffffff;
    for (const byte of bytes) {
        crc ^= byte;
        for (let k = 0; k < 8; ++k)
            crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
    }
    return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, body) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, crc]);
}

export function encodePng({width, height, data}) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8;
    header[9] = 6;
    const raw = Buffer.alloc(height * (width * 4 + 1));
    for (let y = 0; y < height; ++y)
        data.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
    return Buffer.concat(
        [kSignature, chunk('IHDR', header), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

export function pixel(image, x, y) {
    const i = (y * image.width + x) * 4;
    return [image.data[i], image.data[i + 1], image.data[i + 2]];
}

// Compares area {width, height} of `a` at `aAt` with `b` at `bAt` ({x, y}).
// Returns {count, mask (Uint8Array, 1 where the colours differ), width, height}.
export function comparePixels(a, aAt, b, bAt, {width, height}) {
    const mask = new Uint8Array(width * height);
    let count = 0;
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            const i = ((aAt.y + y) * a.width + aAt.x + x) * 4;
            const j = ((bAt.y + y) * b.width + bAt.x + x) * 4;
            if (a.data[i] !== b.data[j] || a.data[i + 1] !== b.data[j + 1] || a.data[i + 2] !== b.data[j + 2]) {
                mask[y * width + x] = 1;
                ++count;
            }
        }
    }
    return {count, mask, width, height};
}

// How many differing pixels lie inside `rect` ({x, y, width, height}, in the
// compared area's pixels).
export function countIn({mask, width}, rect) {
    let count = 0;
    for (let y = rect.y; y < rect.y + rect.height; ++y)
        for (let x = rect.x; x < rect.x + rect.width; ++x)
            count += mask[y * width + x];
    return count;
}

// The smallest rectangle holding every differing pixel, or null.
export function boundsOf({mask, width, height}) {
    let left = width, top = height, right = -1, bottom = -1;
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            if (mask[y * width + x]) {
                left = Math.min(left, x);
                right = Math.max(right, x);
                top = Math.min(top, y);
                bottom = Math.max(bottom, y);
            }
        }
    }
    return right < 0 ? null : {x: left, y: top, width: right - left + 1, height: bottom - top + 1};
}

export function diffImage(a, aAt, result) {
    const {width, height, mask} = result;
    const data = Buffer.alloc(width * height * 4);
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            const o = (y * width + x) * 4;
            const [r, g, b] = pixel(a, aAt.x + x, aAt.y + y);
            const grey = Math.round(160 + (r + g + b) / 9);
            const on = mask[y * width + x];
            data[o] = on ? 255 : grey;
            data[o + 1] = on ? 0 : grey;
            data[o + 2] = on ? 0 : grey;
            data[o + 3] = 255;
        }
    }
    return {width, height, data};
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
    const [aPath, aXY, bPath, bXY, size, diffPath] = process.argv.slice(2);
    if (!size) {
        console.error('usage: compare.mjs A.png AX,AY B.png BX,BY W,H [DIFF.png]');
        process.exit(2);
    }
    const point = (s) => {
        const [x, y] = s.split(',').map(Number);
        return {x, y};
    };
    const [width, height] = size.split(',').map(Number);
    const a = decodePng(readFileSync(aPath));
    const b = decodePng(readFileSync(bPath));
    const result = comparePixels(a, point(aXY), b, point(bXY), {width, height});
    console.log(`differing=${result.count} bounds=${JSON.stringify(boundsOf(result))}`);
    if (diffPath)
        writeFileSync(diffPath, encodePng(diffImage(a, point(aXY), result)));
}
