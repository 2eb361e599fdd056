// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The design's two faces, the site's own cuts of them, loaded before the
// first paint; resolves with the CSS font-family lists, {gothic, mincho},
// each the design's name and then its substitutes.

import {layout} from './layout.js';

export async function loadFaces() {
    const faces = [[layout.gothicFace, 'fonts/gothic.woff2'], [layout.minchoFace, 'fonts/mincho.woff2']];
    await Promise.all(faces.map(async ([family, url]) => {
        const face = new FontFace(family, `url("${url}")`);
        document.fonts.add(await face.load());
    }));
    const list = (face, substitutes) => [face, ...substitutes].map((f) => `"${f}"`).join(', ');
    return {
        gothic: list(layout.gothicFace, layout.gothicSubstitutes),
        mincho: list(layout.minchoFace, layout.minchoSubstitutes)
    };
}
