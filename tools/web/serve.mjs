// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// A small static server for the built site, on 127.0.0.1 only, with no
// special headers: the site must work from any plain server. Like such a
// server, it sends each file's Last-Modified and ETag and answers a request
// that names the copy it has with 304 Not Modified; and where the request's
// Accept-Encoding allows, it sends a file's precompressed copy made by
// compress-site.mjs (FILE.br, else FILE.gz) with its Content-Encoding, and
// Vary: Accept-Encoding on every answer for a file that has such copies. A
// copy older than its file is stale (the file was changed after the build)
// and is not sent.
//   node tools/web/serve.mjs [PORT [DIR [PREFIX]]]
// PORT 0 (the default) takes any free port; DIR defaults to build/web; the
// site is served at / and also under PREFIX (default /school/onkai/), as a
// school's own server might put it.
// Prints as its first line the address to open, "open http://.../ in a
// browser", and the sub-path's address on the next.

import {createReadStream} from 'node:fs';
import {stat} from 'node:fs/promises';
import {createServer} from 'node:http';
import {extname, join, normalize, resolve, sep} from 'node:path';
import {fileURLToPath} from 'node:url';

import {kEncodings} from './compress-site.mjs';

const kTypes = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.json': 'application/json',
    '.webmanifest': 'application/manifest+json',
    '.jpg': 'image/jpeg',
    '.png': 'image/png',
    '.svg': 'image/svg+xml',
    '.woff2': 'font/woff2',
    '.wasm': 'application/wasm',
    '.txt': 'text/plain; charset=utf-8',
    '.sf2': 'application/octet-stream',
    '.sf3': 'application/octet-stream',
};

// The file under `root` that `urlPath` names, or null if it names none.
async function fileFor(root, urlPath) {
    let path;
    try {
        path = decodeURIComponent(urlPath);
    } catch {
        return null;
    }
    const full = normalize(join(root, path));
    if (full !== root && !full.startsWith(root + sep))
        return null;
    try {
        const info = await stat(full);
        if (info.isDirectory())
            return fileFor(root, join(path, 'index.html'));
        return info.isFile() ? full : null;
    } catch {
        return null;
    }
}

// The codings of an Accept-Encoding header that it accepts (q above 0).
function acceptedCodings(header = '') {
    const accepted = new Set();
    for (const part of header.split(',')) {
        const [coding, ...params] = part.trim().toLowerCase().split(/\s*;\s*/);
        const q = params.find((p) => p.startsWith('q='));
        if (coding && (q === undefined || Number(q.slice(2)) > 0))
            accepted.add(coding);
    }
    return accepted;
}

// The precompressed copies of `file` that are not stale: [[coding, path, info]].
async function copiesOf(file, info) {
    const copies = [];
    for (const [coding, suffix] of kEncodings) {
        const copy = await stat(file + suffix).catch(() => null);
        if (copy?.isFile() && copy.mtimeMs >= info.mtimeMs)
            copies.push([coding, file + suffix, copy]);
    }
    return copies;
}

// `pages` (for tests) adds files of its own under the prefix: a Map from a
// path relative to it to {type, body}. `mounts` (for tests) serves other
// folders under other sub-paths: a Map from a prefix ('/a/') to a folder.
export function startServer({port = 0, dir, prefix = '/school/onkai/', pages = new Map(), mounts = new Map()} = {}) {
    const here = fileURLToPath(new URL('.', import.meta.url));
    const root = resolve(dir ?? join(here, '..', '..', 'build', 'web'));
    const mount = prefix.endsWith('/') ? prefix : `${prefix}/`;
    const server = createServer(async (request, response) => {
        const url = new URL(request.url, 'http://localhost');
        let path = url.pathname;
        let folder = root;
        for (const [other, otherDir] of mounts) {
            if (path.startsWith(other)) {
                folder = resolve(otherDir);
                path = `/${path.slice(other.length)}`;
                break;
            }
        }
        if (path === mount.slice(0, -1)) {
            response.writeHead(301, {Location: mount});
            response.end();
            return;
        }
        if (path.startsWith(mount))
            path = `/${path.slice(mount.length)}`;
        const page = folder === root ? pages.get(path.slice(1)) : undefined;
        if (page) {
            response.writeHead(200, {'Content-Type': page.type});
            response.end(page.body);
            return;
        }
        const file = request.method === 'GET' || request.method === 'HEAD' ? await fileFor(folder, path) : null;
        const info = file ? await stat(file).catch(() => null) : null;
        if (!info) {
            response.writeHead(404, {'Content-Type': 'text/plain; charset=utf-8'});
            response.end('not found\n');
            return;
        }
        const copies = await copiesOf(file, info);
        const accepted = acceptedCodings(request.headers['accept-encoding']);
        const [coding, body, bodyInfo] = copies.find(([c]) => accepted.has(c)) ?? [null, file, info];
        const vary = copies.length > 0 ? {'Vary': 'Accept-Encoding'} : {};
        const validators = {
            'ETag': `"${info.size.toString(16)}-${Math.floor(info.mtimeMs).toString(16)}${coding ? `-${coding}` : ''}"`,
            'Last-Modified': info.mtime.toUTCString(),
            ...vary,
        };
        const since = Date.parse(request.headers['if-modified-since'] ?? '');
        const unchanged = request.headers['if-none-match'] !== undefined ?
            request.headers['if-none-match'].split(/\s*,\s*/).includes(validators.ETag) :
            Math.floor(info.mtimeMs / 1000) <= since / 1000;
        if (unchanged) {
            response.writeHead(304, validators);
            response.end();
            return;
        }
        response.writeHead(200, {
            'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream',
            'Content-Length': bodyInfo.size,
            ...(coding ? {'Content-Encoding': coding} : {}),
            ...validators,
        });
        if (request.method === 'HEAD') {
            response.end();
            return;
        }
        createReadStream(body).pipe(response);
    });
    return new Promise((resolvePromise, reject) => {
        server.once('error', reject);
        server.listen(port, '127.0.0.1', () => {
            const address = `http://127.0.0.1:${server.address().port}`;
            resolvePromise({server, address, root, mount});
        });
    });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
    const [port = '0', dir, prefix] = process.argv.slice(2);
    const {address, mount} = await startServer({port: Number(port), dir, prefix});
    console.log(`open ${address}/ in a browser`);
    console.log(`(the same site is also served under a sub-path, at ${address}${mount}; Ctrl+C stops the server)`);
}
