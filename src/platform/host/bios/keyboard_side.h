// SPDX-License-Identifier: MIT
// The BIOS keyboard's host side: what each host does its own way behind
// keyboard.h. The keyboard itself (bios/keyboard.cpp) keeps the BIOS buffer,
// the key script's offers, Ctrl-Break and its handler, the scan code that
// follows a 0, and the count of idle key tests; a host says where typed keys
// come from and how an idle key test waits. Linux's side is in linux/bios (the
// terminal, the window, a halt of the processor woken through the break pipe),
// the page's in web/keyboard_web (its canvas, and its event loop handed back).
// Everything here runs on the program's thread.
#pragma once

#include <cstdint>

#include "platform/host/bios/keyboard.h"

namespace host::keyboard {

// What the keyboard offers its host's side.
constexpr int no_key = -1;
// configure() has been called since the last reset().
bool configured();
// A look gives a typed key: no key script plays, and none has run out in a
// headless run (whose end is Esc).
bool typed_keys_count();
// The key at the head of the BIOS buffer, taken out if `take`; no_key if none.
int buffered_key(bool take);

namespace side {

// configure() and reset() of the keyboard, for what the host keeps.
void configure(const config& cfg);
void reset();

// The keys typed since the last look, into the buffer (push_key). `due`: the
// window is to be served now (a key read, a waiting loop, a frame overdue); a
// busy loop's key test serves it only then, so that a redraw does not hold up a
// block that is ready.
void collect_keys(bool due);

// The key a look finds when no script gives one (typed_keys_count()), taken out
// if `take`; no_key if none. A key read (`reading`) that finds the end of the
// input gets Esc.
int typed_key(bool reading, bool take);

// A key test that found no key; `waiting`: nothing happened since the previous
// one (no block taken, no interrupt).
void key_test_empty(bool waiting);

// An idle key test lets the processor halt: until the machine's next event, an
// interrupt or a wake. `hold_until_ms`: a pause of the script holds its next key
// back until then (0: none).
void halt(uint64_t hold_until_ms);

// A key read that found nothing waits up to `ms` for what can make a key: a
// typed key, a pause running out, a Ctrl-Break.
void wait(int ms);

// A Ctrl-Break has gone unanswered for longer than a program takes to end after
// one: the keyboard shuts the program down.
bool break_unanswered();

}  // namespace side
}  // namespace host::keyboard
