// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// The measure of a page's touch targets, run inside the page: every visible
// button and list is a target. It uses nothing outside its own body, so a
// driver can pass it as it is to page.evaluate in any engine.

// Returns {viewport, scroll, targets, small, crowded, outside, clipped,
// smallText, minTextPx}: targets [{name, x, y, width, height}] in CSS px;
// small: targets under `least` wide or high; crowded: pairs of targets less
// than `gap` apart (overlapping ones included); outside: targets not wholly
// in the viewport; clipped: texts not wholly inside the viewport and every
// box that clips them; smallText: texts under `textPx`.
export function measureTargets({least = 44, gap = 4, textPx = 16} = {}) {
    const viewport = {width: document.documentElement.clientWidth, height: document.documentElement.clientHeight};
    const shown = (element) => {
        if (element.closest('[hidden], dialog:not([open])') || element.getClientRects().length === 0)
            return false;
        const style = getComputedStyle(element);
        return style.visibility !== 'hidden' && style.display !== 'none';
    };
    const box = (r) => ({x: r.left, y: r.top, width: r.width, height: r.height});
    const nameOf = (element) => element.dataset.name || element.getAttribute('aria-label') ||
        element.textContent.trim() || element.tagName.toLowerCase();
    const targets = [...document.querySelectorAll('button, select')].filter(shown).map(
        (element) => ({name: nameOf(element), ...box(element.getBoundingClientRect())}));
    const small = targets.filter((t) => t.width < least || t.height < least);
    const apart = (a, b) =>
        Math.max(b.x - (a.x + a.width), a.x - (b.x + b.width), b.y - (a.y + a.height), a.y - (b.y + b.height));
    const crowded = [];
    for (let i = 0; i < targets.length; ++i) {
        for (let j = i + 1; j < targets.length; ++j) {
            const distance = apart(targets[i], targets[j]);
            if (distance < gap)
                crowded.push({a: targets[i].name, b: targets[j].name, distance});
        }
    }
    const within = (inner, outer) => inner.x >= outer.x - 0.5 && inner.y >= outer.y - 0.5 &&
        inner.x + inner.width <= outer.x + outer.width + 0.5 && inner.y + inner.height <= outer.y + outer.height + 0.5;
    const screen = {x: 0, y: 0, ...viewport};
    const outside = targets.filter((t) => !within(t, screen));

    // Every piece of text shown: its own line boxes against the viewport and
    // against each box round it that clips what overflows it.
    const clipped = [];
    const smallText = [];
    let minTextPx = Infinity;
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const element = node.parentElement;
        if (!node.textContent.trim() || !shown(element) || element.closest('option, script, style'))
            continue;
        const range = document.createRange();
        range.selectNodeContents(node);
        const text = box(range.getBoundingClientRect());
        if (text.width === 0 && text.height === 0)
            continue;
        const px = parseFloat(getComputedStyle(element).fontSize);
        minTextPx = Math.min(minTextPx, px);
        if (px < textPx)
            smallText.push({text: node.textContent.trim(), px});
        let clip = within(text, screen) ? null : 'viewport';
        for (let outer = element; outer && !clip && outer !== document.body; outer = outer.parentElement) {
            const style = getComputedStyle(outer);
            if (style.overflowX !== 'visible' || style.overflowY !== 'visible') {
                if (!within(text, box(outer.getBoundingClientRect())))
                    clip = nameOf(outer);
            }
        }
        if (clip)
            clipped.push({text: node.textContent.trim(), by: clip});
    }
    // A list's chosen item in its own box, and its text's size.
    for (const list of document.querySelectorAll('select')) {
        if (!shown(list))
            continue;
        const px = parseFloat(getComputedStyle(list).fontSize);
        minTextPx = Math.min(minTextPx, px);
        if (px < textPx)
            smallText.push({text: list.value, px});
        if (list.scrollWidth > list.clientWidth + 1)
            clipped.push({text: list.value, by: nameOf(list)});
    }
    const scroll = {width: document.scrollingElement.scrollWidth, height: document.scrollingElement.scrollHeight};
    return {viewport, scroll, targets, small, crowded, outside, clipped, smallText, minTextPx};
}
