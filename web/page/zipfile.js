// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Zip archives as the class view meets them: reading one that a class's
// hand-ins came in (Google Classroom's and Drive's "download all" write
// deflated entries, some in folders), and writing one of the class's
// exports (stored entries, no compression: MIDI files are small and WAV
// hardly shrinks).
//
// Reading goes by the central directory at the archive's end, as unzip
// does, so that a local header's sizes left out (a streamed archive) do not
// matter. Deflated entries are inflated by the browser's
// DecompressionStream('deflate-raw'), and each entry's size and CRC-32 are
// checked. ZIP64, encryption and other methods are refused entry by entry;
// an archive without a readable directory is refused whole (readZip throws
// a ZipError).

const kLocalHeader = 0x04034b50;
const kCentralHeader = 0x02014b50;
const kEndOfDirectory = 0x06054b50;
const kEndOfDirectorySize = 22;
const kMaxCommentSize = 0xffff;
const kStored = 0;
const kDeflated = 8;
const kUtf8Flag = 0x0800;  // general purpose bit 11: names are UTF-8
const kEncryptedFlag = 0x0001;
const kVersionNeeded = 20;  // 2.0: deflate and folders
const kZip64Marker = 0xffffffff;

export const ZipRefusal = Object.freeze({
    notZip: 'notZip',
    encrypted: 'encrypted',
    method: 'method',
    broken: 'broken',
});

export class ZipError extends Error {
    constructor(reason) {
        super(reason);
        this.reason = reason;
    }
}

// Whether `bytes` (a Uint8Array) begin as a zip archive does.
export function looksLikeZip(bytes) {
    return bytes.length >= 4 && new DataView(bytes.buffer, bytes.byteOffset, 4).getUint32(0, true) === kLocalHeader;
}

// Rejects where the data is no deflate stream. Reads the stream itself (no
// Response), so that it runs wherever DecompressionStream does.
async function inflateRaw(bytes) {
    const stream = new DecompressionStream('deflate-raw');
    const writer = stream.writable.getWriter();
    // A failure shows in the reading below.
    writer.write(bytes).catch(() => {});
    writer.close().catch(() => {});
    const reader = stream.readable.getReader();
    const chunks = [];
    let length = 0;
    for (;;) {
        const {done, value} = await reader.read();
        if (done)
            break;
        chunks.push(value);
        length += value.length;
    }
    const out = new Uint8Array(length);
    let at = 0;
    for (const chunk of chunks) {
        out.set(chunk, at);
        at += chunk.length;
    }
    return out;
}

// The entries of the zip archive `bytes` (a Uint8Array), folders left out,
// in the directory's order: [{path, bytes}] for each entry read, [{path,
// refusal}] (a ZipRefusal) for each that could not be. Throws a ZipError
// (notZip) when no directory is found.
export async function readZip(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let end = -1;
    const lowest = Math.max(0, bytes.length - kEndOfDirectorySize - kMaxCommentSize);
    for (let at = bytes.length - kEndOfDirectorySize; at >= lowest; --at) {
        if (view.getUint32(at, true) === kEndOfDirectory) {
            end = at;
            break;
        }
    }
    if (end < 0)
        throw new ZipError(ZipRefusal.notZip);
    const count = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    const names = new TextDecoder('utf-8');
    const entries = [];
    for (let i = 0; i < count; ++i) {
        if (at + 46 > bytes.length || view.getUint32(at, true) !== kCentralHeader)
            throw new ZipError(ZipRefusal.notZip);
        const flags = view.getUint16(at + 8, true);
        const method = view.getUint16(at + 10, true);
        const crc = view.getUint32(at + 16, true);
        const packedSize = view.getUint32(at + 20, true);
        const size = view.getUint32(at + 24, true);
        const nameLength = view.getUint16(at + 28, true);
        const extraLength = view.getUint16(at + 30, true);
        const commentLength = view.getUint16(at + 32, true);
        const local = view.getUint32(at + 42, true);
        const path = names.decode(bytes.subarray(at + 46, at + 46 + nameLength));
        at += 46 + nameLength + extraLength + commentLength;
        if (path.endsWith('/'))
            continue;
        const refuse = (refusal) => entries.push({path, refusal});
        if (flags & kEncryptedFlag) {
            refuse(ZipRefusal.encrypted);
            continue;
        }
        if (method !== kStored && method !== kDeflated) {
            refuse(ZipRefusal.method);
            continue;
        }
        if (packedSize === kZip64Marker || local + 30 > bytes.length || view.getUint32(local, true) !== kLocalHeader) {
            refuse(ZipRefusal.broken);
            continue;
        }
        const data = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
        if (data + packedSize > bytes.length) {
            refuse(ZipRefusal.broken);
            continue;
        }
        const packed = bytes.subarray(data, data + packedSize);
        try {
            const content = method === kStored ? packed.slice() : await inflateRaw(packed);
            if (content.length !== size || crc32(content) !== crc)
                throw new Error('not the bytes the directory describes');
            entries.push({path, bytes: content});
        } catch {
            refuse(ZipRefusal.broken);
        }
    }
    return entries;
}

const kCrcTable = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
        let c = n;
        for (let k = 0; k < 8; ++k)
            c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        table[n] = c >>> 0;
    }
    return table;
})();

// The CRC-32 (ISO-HDLC, as zip and PNG have it) of `bytes`.
export function crc32(bytes) {
    let crc = 0xffffffff;
    for (let i = 0; i < bytes.length; ++i)
        crc = kCrcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    return (crc ^ 0xffffffff) >>> 0;
}

// A zip archive (Uint8Array) of `files` ([{path, bytes}], paths UTF-8 and
// unique, each under 4 GiB), every entry stored, dated `date` (a Date, local
// time as zip keeps it).
export function writeZip(files, date = new Date()) {
    const encoder = new TextEncoder();
    const dosTime = (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1);
    const dosDate = ((Math.max(1980, date.getFullYear()) - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate();
    const locals = [];
    const centrals = [];
    let offset = 0;
    for (const {path, bytes} of files) {
        const name = encoder.encode(path);
        const crc = crc32(bytes);
        const header = (size, signature) => {
            const out = new Uint8Array(size + name.length);
            const v = new DataView(out.buffer);
            v.setUint32(0, signature, true);
            return [out, v];
        };
        const [local, lv] = header(30, kLocalHeader);
        lv.setUint16(4, kVersionNeeded, true);
        lv.setUint16(6, kUtf8Flag, true);
        lv.setUint16(8, kStored, true);
        lv.setUint16(10, dosTime, true);
        lv.setUint16(12, dosDate, true);
        lv.setUint32(14, crc, true);
        lv.setUint32(18, bytes.length, true);
        lv.setUint32(22, bytes.length, true);
        lv.setUint16(26, name.length, true);
        local.set(name, 30);
        const [central, cv] = header(46, kCentralHeader);
        cv.setUint16(4, kVersionNeeded, true);
        cv.setUint16(6, kVersionNeeded, true);
        cv.setUint16(8, kUtf8Flag, true);
        cv.setUint16(10, kStored, true);
        cv.setUint16(12, dosTime, true);
        cv.setUint16(14, dosDate, true);
        cv.setUint32(16, crc, true);
        cv.setUint32(20, bytes.length, true);
        cv.setUint32(24, bytes.length, true);
        cv.setUint16(28, name.length, true);
        cv.setUint32(42, offset, true);
        central.set(name, 46);
        locals.push(local, bytes);
        centrals.push(central);
        offset += local.length + bytes.length;
    }
    const directorySize = centrals.reduce((n, c) => n + c.length, 0);
    const end = new Uint8Array(kEndOfDirectorySize);
    const ev = new DataView(end.buffer);
    ev.setUint32(0, kEndOfDirectory, true);
    ev.setUint16(8, files.length, true);
    ev.setUint16(10, files.length, true);
    ev.setUint32(12, directorySize, true);
    ev.setUint32(16, offset, true);
    const out = new Uint8Array(offset + directorySize + end.length);
    let at = 0;
    for (const part of [...locals, ...centrals, end]) {
        out.set(part, at);
        at += part.length;
    }
    return out;
}
