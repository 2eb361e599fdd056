// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The look of the desktop's picture and caption buttons: a face colour, on
// it a picture centred and clipped to the button (or a centred caption), and
// the two-pixel Windows edge, raised or (while pressed) sunken with the
// content shifted one pixel. The edge is painted as a picture of whole
// device pixels, so each pixel gets exactly the colour the desktop gives it,
// on any screen.

// The desktop palette's edge colours, read off its window (RGB).
export const edgeColours = Object.freeze({
    light: [255, 255, 255],
    dark: [159, 159, 159],
    shadow: [118, 118, 118],
    button: [239, 239, 239],  // the system's button face
});
export const focusMark = Object.freeze({colour: [224, 64, 0], width: 2, inset: 2});

const css = ([r, g, b]) => `rgb(${r}, ${g}, ${b})`;

// One-pixel runs of a w x h Windows button edge, as [colour, x, y, width,
// height] in CSS pixels: outer top-left c1, outer bottom-right c2, inner
// top-left c3, inner bottom-right c4. No two runs share a pixel.
export function winEdgeRuns(w, h, sunken, face) {
    const {light, dark, shadow} = edgeColours;
    const [c1, c2, c3, c4] = sunken ? [shadow, light, dark, face] : [light, shadow, face, dark];
    const runs = [
        [c1, 0, 0, 1, h - 1],
        [c1, 0, 0, w - 1, 1],
        [c2, 0, h - 1, w, 1],
        [c2, w - 1, 0, 1, h],
    ];
    if (w > 4 && h > 4) {
        runs.push([c3, 1, 1, 1, h - 3], [c3, 1, 1, w - 3, 1], [c4, 1, h - 2, w - 2, 1], [c4, w - 2, 1, 1, h - 2]);
    }
    return runs.filter(([, , , rw, rh]) => rw > 0 && rh > 0);
}

// Runs of a sunken or raised shaded panel `lineWidth` pixels deep: the later
// (bottom-right) runs paint over the earlier where they meet.
export function shadePanelRuns(w, h, sunken, lineWidth) {
    const {light, dark} = edgeColours;
    const [first, second] = sunken ? [dark, light] : [light, dark];
    const runs = [];
    for (let i = 0; i < lineWidth; ++i) {
        runs.push([first, 0, i, w - 1 - i, 1]);
        runs.push([first, i, lineWidth - i, 1, h - 1 - (lineWidth - i)]);
    }
    for (let i = 0; i < lineWidth; ++i) {
        runs.push([second, i, h - 1 - i, w - i, 1]);
        runs.push([second, w - 1 - i, i, 1, h - lineWidth - i]);
    }
    return runs.filter(([, , , rw, rh]) => rw > 0 && rh > 0);
}

// CSS background layers for runs; later runs end up on top.
export function runLayers(runs) {
    return runs.slice().reverse().map(([c, x, y, w, h]) => {
        const colour = css(c);
        return {
            image: `linear-gradient(${colour}, ${colour})`,
            position: `${x}px ${y}px`,
            size: `${w}px ${h}px`,
        };
    });
}

// One background layer showing `runs` of a W x H pixel picture, stretched
// over w x h CSS pixels: whole device pixels, no smoothing.
function edgePicture(runs, W, H, w, h) {
    const rects =
        runs.map(([c, x, y, rw, rh]) => `<rect x='${x}' y='${y}' width='${rw}' height='${rh}' fill='${css(c)}'/>`)
            .join('');
    const svg = `<svg xmlns='http://www.w3.org/2000/svg' width='${W}' height='${H}' ` +
        `viewBox='0 0 ${W} ${H}' shape-rendering='crispEdges'>${rects}</svg>`;
    return {image: `url("data:image/svg+xml,${encodeURIComponent(svg)}")`, position: '0px 0px', size: `${w}px ${h}px`};
}

function joinLayers(layers) {
    return {
        image: layers.map((l) => l.image).join(', '),
        position: layers.map((l) => l.position).join(', '),
        size: layers.map((l) => l.size).join(', '),
        repeat: layers.map(() => 'no-repeat').join(', '),
    };
}

// A picture: plain and double-size URLs, its size in picture pixels. As the
// desktop does, it is drawn from the double-size version wherever it is not
// shown one to one (scaled, or on a denser screen). The C++ integer division
// (towards zero) centres it.
export function pictureSource(picture, scale, ratio) {
    return picture.sharper && (scale !== 1 || ratio !== 1) ? picture.sharper : picture.url;
}

function pictureLayer(picture, w, h, scale, ratio, shift) {
    const pw = Math.max(1, Math.round(picture.width * scale));
    const ph = Math.max(1, Math.round(picture.height * scale));
    const x = Math.trunc((w - pw) / 2) + shift;
    const y = Math.trunc((h - ph) / 2) + shift;
    return {
        image: `url("${pictureSource(picture, scale, ratio)}")`,
        position: `${x}px ${y}px`,
        size: `${pw}px ${ph}px`
    };
}

// Under a picture narrower than its button: the picture's own ground, its
// columns from `kGroundColumn` stretched over the whole button.
const kGroundColumn = Object.freeze({from: 1, span: 2});
function groundLayer(picture, w, h, ratio) {
    const stretch = w / kGroundColumn.span;
    return {
        image: `url("${pictureSource(picture, 2, ratio)}")`,
        position: `${- kGroundColumn.from * stretch}px 0px`,
        size: `${picture.width * stretch}px ${h}px`
    };
}

// Paints `button` (a <button class="face">) as the desktop would at `scale`
// on a screen of `ratio` device pixels per CSS pixel, its size w x h in CSS
// pixels. Both looks go into custom properties; the
// style sheet picks the sunken one while the button is pressed. With
// `ground`, a picture narrower than the button has its ground on either side
// instead of the face colour.
export function paintFace(button, {w, h, face, picture, scale, ratio, ground = false}) {
    const faceColour = face ?? edgeColours.button;
    button.style.backgroundColor = css(faceColour);
    // On a denser screen each of the edge's pixels is enlarged to whole
    // device pixels, as the desktop draws it there, so the edge keeps its
    // width: a picture of CSS pixels, unsmoothed.
    for (const sunken of [false, true]) {
        const layers = [edgePicture(winEdgeRuns(w, h, sunken, faceColour), w, h, w, h)];
        if (picture)
            layers.push(pictureLayer(picture, w, h, scale, ratio, sunken ? 1 : 0));
        if (picture && ground && picture.width * scale < w)
            layers.push(groundLayer(picture, w, h, ratio));
        const joined = joinLayers(layers);
        const look = sunken ? 'sunken' : 'raised';
        button.style.setProperty(`--${look}-image`, joined.image);
        button.style.setProperty(`--${look}-position`, joined.position);
        button.style.setProperty(`--${look}-size`, joined.size);
        button.style.backgroundRepeat = joined.repeat;
    }
}

// Paints a shaded panel's edge (the staff's picture box), `lineWidth` CSS
// pixels deep, in steps of one device pixel as the desktop draws it.
export function paintPanel(element, {w, h, sunken, lineWidth, fill, ratio}) {
    const device = (v) => Math.round(v * ratio);
    const edge =
        edgePicture(shadePanelRuns(device(w), device(h), sunken, device(lineWidth)), device(w), device(h), w, h);
    element.style.backgroundColor = css(fill);
    element.style.backgroundImage = edge.image;
    element.style.backgroundPosition = edge.position;
    element.style.backgroundSize = edge.size;
    element.style.backgroundRepeat = 'no-repeat';
}
