// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Writes precompressed copies of a built site's files beside them, for a
// static server to send where a browser asks for them (Accept-Encoding):
//   node tools/web/compress-site.mjs SITE
// FILE.br (brotli, quality 11) and FILE.gz (gzip, level 9) for each file of
// a type that compresses (text, WebAssembly, the soundfont); a copy that
// would save less than kMinSaving of its file is not written. Run it after
// stamp-site.mjs: the copies are not the site's files, files.sha256 does not
// list them, and the service worker never asks for them (it gets each file
// decoded, whatever encoding the server chose).

import {readdirSync, readFileSync, statSync, writeFileSync} from 'node:fs';
import {extname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {brotliCompressSync, constants, gzipSync} from 'node:zlib';

// The encodings, in the order a server prefers them: [Content-Encoding, suffix].
export const kEncodings = [['br', '.br'], ['gzip', '.gz']];
const kCompressible =
    new Set(['.html', '.js', '.mjs', '.css', '.json', '.webmanifest', '.svg', '.wasm', '.txt', '.sf2', '.sha256']);
const kMinSaving = 0.05;  // a copy must be at least 5 % smaller than its file

// True for a path that is a precompressed copy of another file.
export function isCompressedCopy(path) { return kEncodings.some(([, suffix]) => path.endsWith(suffix)); }

function filesUnder(dir) {
    return readdirSync(dir, {withFileTypes: true}).flatMap((entry) => {
        const path = join(dir, entry.name);
        return entry.isDirectory() ? filesUnder(path) : [path];
    });
}

const compressors = {
    br: (bytes) => brotliCompressSync(bytes, {
        params: {
            [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
            [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length
        },
    }),
    gzip: (bytes) => gzipSync(bytes, {level: 9}),
};

// Returns { files, bytes, compressed }: how many files got copies, their
// bytes, and the bytes of the smallest copy of each.
export function compressSite(site) {
    let files = 0;
    let bytes = 0;
    let compressed = 0;
    for (const path of filesUnder(site)) {
        if (isCompressedCopy(path) || !kCompressible.has(extname(path)))
            continue;
        const original = readFileSync(path);
        let smallest = original.length;
        for (const [encoding, suffix] of kEncodings) {
            const copy = compressors[encoding](original);
            if (copy.length > (1 - kMinSaving) * original.length)
                continue;
            writeFileSync(path + suffix, copy);
            smallest = Math.min(smallest, copy.length);
        }
        if (smallest < original.length) {
            ++files;
            bytes += statSync(path).size;
            compressed += smallest;
        }
    }
    return {files, bytes, compressed};
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
    const [site] = process.argv.slice(2);
    if (!site) {
        console.error('usage: node tools/web/compress-site.mjs SITE');
        process.exit(2);
    }
    const {files, bytes, compressed} = compressSite(site);
    console.log(`${files} files precompressed: ${(bytes / 1e6).toFixed(3)} MB to ${(compressed / 1e6).toFixed(3)} MB`);
}
