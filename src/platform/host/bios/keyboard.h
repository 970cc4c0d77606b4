// SPDX-License-Identifier: MIT
// The BIOS keyboard: where the analyser's keys come from, and Ctrl-Break.
//
// A key is delivered as the BIOS delivers it: a character code, or 0 followed by
// the scan code for cursor and function keys (bios_keys.h). Keys come, in this
// order of preference, from the key script while it lasts; while the screen is
// open, from the window (headless: from nowhere); before the screen opens and
// after it closes, from the terminal or standard input. Until configure() is
// called, as in unit tests, every key comes from standard input.
//
// Ctrl-Break is only noted where it happens (a signal, the window, a source's
// end); the handler registered with set_break_handler() runs from inside the
// next kbhit(), getch() or console output, as under DOS.
#pragma once

#include <string>
#include <vector>

#include "platform/host/process/breaks.h"
#include "platform/host/session/key_script.h"

namespace host::keyboard {

struct config {
  bool headless = true;   // no window: once the script is used up, Ctrl-Break and then Esc
  bool fast = false;      // blocks complete synchronously: an idle key test never halts
  bool have_script = false;
  std::vector<key_script::token> script;
};

void configure(const config& cfg);

// kbhit: is a key waiting? getch: the next byte of a key, waiting for one.
int kbhit();
int getch();

// A key typed in the window or the terminal, into the BIOS buffer (15 keys; a
// key that finds it full is dropped, as the BIOS beeps and drops it).
void push_key(int key);

// The program's Ctrl-Break handler (dos::ctrlbrk), and running it if a Ctrl-Break
// is pending. A handler that returns 0, or none at all, ends the program with
// exit code 1. Returns true if the handler ran. While keys are recorded
// (key_record.h) it leaves the Ctrl-Break to the next key test or read.
void set_break_handler(int (*handler)());
bool service_break();

// A host failure (host/process/failure.h) noted on any thread ends the program
// here, on the program's thread, with its exit code, through dos::exit and so
// the tear-down. Every key test and read, and console output, look.
void end_if_failed();

// Forgets the script, the buffer, the handler and any pending Ctrl-Break, and
// returns to reading standard input (tests).
void reset();

}  // namespace host::keyboard
