// SPDX-License-Identifier: MIT
// --record-keys: every key the analyser reads, whichever way it came (the window,
// the terminal or a key script), appended to a file as a key script that replays
// the run: `@N` before each key for the blocks the main loop took since the one
// before, named tokens for cursor and function keys, "TEXT" for a run of
// characters typed at a waiting read (a prompt), `Break` where the Ctrl-Break
// handler ran. Each key reaches the file (write(2), no buffering of ours) as it is
// read, so a run that crashes or is killed keeps what was typed.
//
// A replay shows a key to the key test (kbhit) at the first test after its block
// count is reached, or at once when no block came between it and the key before;
// a key read (getch) ends a block pause at once. So that a run recorded with
// --fast replays exactly, pass for pass, the recording lets a new key (or a
// pending Ctrl-Break) reach a key test only where the replay would show it:
//   - at the first key test after a block was taken;
//   - at a test that no test since the previous key has answered "no key";
//   - at a test that follows a read of the clock (the program waits on the clock,
//     as the 3000 ms message does: a key ends that wait in the replay too);
//   - after a second of tests without a block, a key or a clock read (a card that
//     never completes a block, where only keys can end the wait).
// A key read always takes what has come. A key that a read takes after a wait on
// the clock ran out without a key is recorded behind `wait:MS`, so that the replay
// lets the same wait run out first.
//
// With no file open every function here does nothing and may_show() is true.
#pragma once

#include <cstdint>
#include <string>

namespace host::key_record {

// Creates FILE, or empties it when it exists (a record is one run). Refused with
// a one-line reason: a file that cannot be created or written, one that is not a
// regular file, and the file that keys_path (the --keys-file being replayed,
// empty for none) names.
bool open(const std::string& path, const std::string& keys_path, std::string* why);
bool active();

// Whether a key test may show a new key or run a pending Ctrl-Break now, and what
// it answered.
bool may_show(uint64_t blocks, uint64_t now_us);
void test_answered(bool key_waiting, uint64_t now_us);
// The program read the millisecond clock.
void clock_read(uint64_t now_us);
// A key taken by a key read (bios_keys.h), and a run of the Ctrl-Break handler.
void key_taken(int key, uint64_t blocks, uint64_t now_us);
void break_ran(uint64_t blocks, uint64_t now_us);

// The file's name and the reason, when a write failed (the record stops there).
std::string failure();
// Closes the file and forgets everything (tests).
void reset();

}  // namespace host::key_record
