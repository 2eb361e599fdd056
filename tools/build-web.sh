#!/bin/sh
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
#
# Builds the web edition into build/web/: a folder of static files with
# index.html at its root and relative URLs only, to be served from any path.
#   tools/build-web.sh
# Each step below is one numbered block; add new ones in the same shape.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/web
tools=$root/build/web-tools
cd "$root"

step() { printf 'build-web: %s\n' "$*"; }

# The npm packages come from tools/install-deps.sh --web, which notes the
# lockfile it installed from; this build installs nothing itself.
if [ ! -d node_modules ] || ! cmp -s package-lock.json node_modules/.onkai-installed-lock; then
    if [ -d node_modules ]; then
        state="was not installed from this package-lock.json"
    else
        state="is missing"
    fi
    printf 'build-web: node_modules/ %s: run tools/install-deps.sh --web first\n' "$state" >&2
    exit 1
fi

step "1. a clean site folder"
rm -rf "$out"
mkdir -p "$out" "$tools"

step "2. the core's tables and the printed page's places as an ES module (layout.js)"
# webtables and webmessages need the core alone, built with the host's compiler.
cmake -S tools/web -B "$tools/tables" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$tools/tables" -j6 >/dev/null
"$tools/tables/onkai-webtables" >"$out/layout.js"

step "3. the core's catalogue of messages as an ES module (messages.js)"
# Built with webtables in step 2: the page puts the core's codes into words.
"$tools/tables/onkai-webmessages" >"$out/messages.js"

step "4. the page: HTML, style, modules, manifest"
cp web/page/*.html web/page/*.css web/page/*.js web/page/*.webmanifest "$out/"

step "5. the pictures, as the desktop has them (built-in with double-size versions, run-time)"
mkdir -p "$out/pictures"
cp -r assets/builtin "$out/pictures/builtin"
cp -r assets/runtime "$out/pictures/runtime"

step "6. the icons"
mkdir -p "$out/icons"
for size in 64 128 256; do
    cp "assets/icons/hicolor/${size}x${size}/apps/onkai.png" "$out/icons/onkai-$size.png"
done

step "7. the fonts, cut to the site's text, with their licence (fontmetrics.js)"
tools/web/fonts.sh "$out"

step "8. the core's lesson: the WebAssembly and its loader, with the page's runner (core/)"
# emscripten's tools run on node and need Debian's node modules.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S web -B build/web-wasm -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/web-wasm -j6 >/dev/null
mkdir -p "$out/core"
cp build/web-wasm/onkai-core.mjs build/web-wasm/onkai-core.wasm web/core/lesson.js "$out/core/"

step "9. the sound: FluidSynth's worklet and its licence (audio/, licenses/)"
node tools/web/stage-audio.mjs "$out"

step "10. the soundfont cut to the lesson's instruments and keys, its pitch checked (onkai.sf2)"
node tools/web/cut-soundfont.mjs "$out/onkai.sf2" >"$tools/soundfont-check.txt" ||
    { cat "$tools/soundfont-check.txt"; exit 1; }
tail -n 2 "$tools/soundfont-check.txt"

step "11. the licence files the about box links to (licenses/)"
mkdir -p "$out/licenses"
cp web/licenses/* "$out/licenses/"
cp LICENSE "$out/licenses/onkai-LICENSE.txt"
cp node_modules/js-synthesizer/LICENSE "$out/licenses/js-synthesizer-LICENSE.txt"
cp /usr/share/doc/fluid-soundfont-gm/copyright "$out/licenses/FluidR3_GM-copyright.txt"
cp /usr/share/doc/fonts-ipafont-gothic/copyright "$out/licenses/IPA-Font-License.txt"
cp /usr/share/doc/emscripten/copyright "$out/licenses/emscripten-copyright.txt"

step "12. index.html preloads the modules main.js imports"
node tools/web/preload-modules.mjs "$out"

step "13. the list of the site's files with their SHA-256 (files.sha256) and the service worker"
node tools/web/stamp-site.mjs "$out"

step "14. precompressed copies (brotli, gzip) for the server to send where asked"
node tools/web/compress-site.mjs "$out"

step "done: $out"
