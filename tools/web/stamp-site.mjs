// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Writes a built site's list of files and its service worker:
//   node tools/web/stamp-site.mjs SITE [SW_SOURCE]
// SITE/files.sha256 lists every file of SITE but the two written here (and
// the precompressed copies of compress-site.mjs, which are not the site's), by
// path, as `sha256sum` writes it (so that `sha256sum -c files.sha256` in
// SITE checks a copy); SITE/sw.js is SW_SOURCE (default web/page/sw.js) with
// that list's own SHA-256 written in for @FILES_SHA256@.

import {createHash} from 'node:crypto';
import {readdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join, relative, sep} from 'node:path';
import {fileURLToPath} from 'node:url';

import {isCompressedCopy} from './compress-site.mjs';

const kList = 'files.sha256';
const kWorker = 'sw.js';

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

function filesUnder(dir) {
    return readdirSync(dir, {withFileTypes: true}).flatMap((entry) => {
        const path = join(dir, entry.name);
        return entry.isDirectory() ? filesUnder(path) : [path];
    });
}

export function stampSite(site, source = fileURLToPath(new URL('../../web/page/sw.js', import.meta.url))) {
    const paths = filesUnder(site)
                      .map((path) => relative(site, path).split(sep).join('/'))
                      .filter((path) => path !== kList && path !== kWorker && !isCompressedCopy(path))
                      .sort(
                          (a, b) =>
                              (a < b     ? -1 :
                                   a > b ? 1 :
                                           0));
    const list = paths.map((path) => `${sha256(readFileSync(join(site, path)))}  ${path}\n`).join('');
    writeFileSync(join(site, kList), list);
    const worker = readFileSync(source, 'utf8');
    if (!worker.includes('@FILES_SHA256@'))
        throw new Error(`${source} has no @FILES_SHA256@`);
    writeFileSync(join(site, kWorker), worker.replaceAll('@FILES_SHA256@', sha256(list)));
    return {files: paths.length, version: sha256(list).slice(0, 16)};
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
    const [site, source] = process.argv.slice(2);
    if (!site) {
        console.error('usage: node tools/web/stamp-site.mjs SITE [SW_SOURCE]');
        process.exit(2);
    }
    const {files, version} = stampSite(site, source);
    console.log(`${files} files listed in ${kList}, version ${version}`);
}
