#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 onkai developers
# SPDX-License-Identifier: MIT
#
# Candidate C: builds asyncify.cpp with -sASYNCIFY (and assertions, so that a
# failure is named) and runs it in Node: a press that waits 400 ms, and a
# second press 50 ms later, nested as the desktop nests it. Ends with one
# line of name=value figures: nested_ok=1 when the notes came in the
# desktop's order (+60 +40 -40 -60), aborted=1 when the runtime aborted.
#
#   bench/web/waitprobe/asyncify.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

NODE_PATH=/usr/share/nodejs em++ -O2 -Wall -Wextra -Werror -sASYNCIFY -sASSERTIONS=1 \
  -sEXPORTED_RUNTIME_METHODS=ccall -sENVIRONMENT=node "$here/asyncify.cpp" -o "$out/asyncify.js"

cat >"$out/run.js" <<'JS'
const Module = require('./asyncify.js');
Module.notes = [];
let aborted = 0;
Module.onAbort = () => { aborted = 1; };
Module.onRuntimeInitialized = async () => {
  try {
    const outer = Module.ccall('Press', null, ['number', 'number'], [60, 400], {async: true});
    await new Promise((r) => setTimeout(r, 50));
    const inner = Module.ccall('Press', null, ['number', 'number'], [40, 100], {async: true});
    await Promise.all([outer, inner]);
  } catch (e) {
    console.log('asyncify: ' + String(e.message || e));
  }
  setTimeout(() => {
    const notes = Module.notes.join(' ');
    console.log('asyncify: notes ' + notes);
    const ok = notes === '+60 +40 -40 -60' ? 1 : 0;
    console.log(`asyncify nested_ok=${ok} aborted=${aborted} notes_sent=${Module.notes.length}`);
  }, 600);
};
JS
node --no-experimental-fetch "$out/run.js" 2>/dev/null
