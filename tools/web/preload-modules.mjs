// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Writes into a built site's index.html, for its @MODULEPRELOADS@ line, a
// <link rel="modulepreload"> for every module that main.js imports, itself
// or through others (static imports only), so that the browser asks for
// them all at once rather than one level of imports after another:
//   node tools/web/preload-modules.mjs SITE
// Run it before stamp-site.mjs, which lists index.html with its SHA-256.

import {existsSync, readFileSync, writeFileSync} from 'node:fs';
import {dirname, join, posix, relative, sep} from 'node:path';
import {fileURLToPath} from 'node:url';

const kMarker = '<!-- @MODULEPRELOADS@ -->';
const kEntry = 'main.js';
// `import ... from './x.js'` and `import './x.js'`, at the start of a line.
const kImport = /^\s*(?:import|export)\s(?:[^'"]*?\sfrom\s)?['"](\.{1,2}\/[^'"]+)['"]/gm;

// The site's paths of the modules `entry` imports, in the order reached.
export function importedModules(site, entry = kEntry) {
    const seen = new Set([entry]);
    const order = [];
    const visit = (path) => {
        const text = readFileSync(join(site, path), 'utf8');
        for (const [, specifier] of text.matchAll(kImport)) {
            const target = posix.normalize(posix.join(posix.dirname(path), specifier));
            if (seen.has(target))
                continue;
            if (!existsSync(join(site, target)))
                throw new Error(`${path} imports ${specifier}, which the site lacks`);
            seen.add(target);
            order.push(target);
            visit(target);
        }
    };
    visit(entry);
    return order;
}

export function preloadModules(site) {
    const page = join(site, 'index.html');
    const html = readFileSync(page, 'utf8');
    if (!html.includes(kMarker))
        throw new Error(`${page} has no ${kMarker}`);
    const modules = importedModules(site);
    const links = modules.map((path) => `<link rel="modulepreload" href="${path}">`).join('\n');
    writeFileSync(page, html.replace(kMarker, links));
    return modules.length;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
    const [site] = process.argv.slice(2);
    if (!site) {
        console.error('usage: node tools/web/preload-modules.mjs SITE');
        process.exit(2);
    }
    console.log(`${preloadModules(site)} modules preloaded by index.html`);
}
