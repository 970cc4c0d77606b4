// SPDX-License-Identifier: MIT
// Where a Ctrl-Break is noted and a waiting program woken: a signal, the window,
// a source's end and a failure all reach the program's thread through here, and
// the BIOS keyboard (host/bios) takes what they left.
#pragma once

namespace host {

// Notes a Ctrl-Break, and wakes a processor halted in a key test so that it
// looks at once. Safe from any thread, but not from a signal handler: the wake
// takes the processor's lock.
void request_break();
// The same from a signal handler: async-signal-safe. The signals' watch wakes the
// processor at the first Ctrl-Break (signals.h); after it the program is ending,
// and a key test no longer halts.
void request_break_from_signal();

}  // namespace host

namespace host::breaks {

// A Ctrl-Break noted and not yet taken. pending() is a plain load, for a busy
// loop; take() answers true once for each Ctrl-Break.
bool pending();
bool take();

// A descriptor that becomes readable when request_break() or wake() is called,
// so that a key wait on the terminal, the window or nothing ends at once.
int fd();
void drain();
// Ends a key wait so that it looks again (the window has keys). Any thread.
void wake();

// Forgets a pending Ctrl-Break (tests).
void reset();

}  // namespace host::breaks
