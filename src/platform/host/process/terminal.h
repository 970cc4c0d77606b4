// SPDX-License-Identifier: MIT
// The terminal on standard input: raw mode for key waits, and keys read from it.
//
// On a terminal, keys are read without echo and without waiting for a line;
// Enter gives 13, Backspace 8, and the cursor and function keys' escape sequences
// become their BIOS keys. Ctrl-C still raises SIGINT (the Ctrl-Break). When
// standard input is not a terminal, each byte is a key as it stands.
#pragma once

namespace host::terminal {

// Puts the terminal into raw mode, if standard input is a terminal and this
// process is in its foreground. Remembers the settings to put back.
void enter_raw();
// Puts the remembered settings back. Async-signal-safe.
void restore();
bool raw();

// What read_key() found.
constexpr int no_key = -1;     // nothing within the timeout, or wake_fd became readable
constexpr int end_of_input = -2;

// Waits up to timeout_ms (0: just looks; negative: no limit) for a key on
// standard input, or for wake_fd (if >= 0) to become readable. Returns a key
// (bios_keys.h), no_key or end_of_input.
int read_key(int timeout_ms, int wake_fd);

// Turns the bytes of a terminal's escape sequence (after the ESC) into a key;
// no_key for a sequence it does not know.
int decode_escape(const char* sequence, int length);

}  // namespace host::terminal
