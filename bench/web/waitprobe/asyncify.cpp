// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
//
// Candidate C: the desktop's blocking wait as emscripten_sleep under
// -sASYNCIFY on the page's thread. `Press` is a handler: it sends note-on,
// waits, sends note-off; a second Press while the first sleeps is the nested
// press the desktop allows.

#include <emscripten.h>

EM_JS(void, SendNote, (int on, int key), { Module.notes.push((on ? '+' : '-') + key); });

extern "C" EMSCRIPTEN_KEEPALIVE void Press(int key, int ms)
{
    SendNote(1, key);
    emscripten_sleep(ms);
    SendNote(0, key);
}
