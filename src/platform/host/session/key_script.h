// SPDX-License-Identifier: MIT
// Key scripts: keystrokes fed to the BIOS keyboard, with pauses counted in blocks
// taken by the main loop or in milliseconds of wall time, and Ctrl-Break.
//
// A script is a list of tokens separated by blanks or newlines:
//   q S + ?        a single printable character other than blank and @
//   Enter F1 ...   a named key: Space Enter Esc Backspace Tab Left Right Up Down
//                  Home End Ctrl-Left Ctrl-Right Ctrl-Up Ctrl-Down Alt-Left
//                  Alt-Right Alt-Up Alt-Down F1..F12 Ctrl-A..Ctrl-Z At (@)
//   "TEXT"         the characters of TEXT one after another (no blanks inside)
//   @N             the key test reports no key until N more blocks were taken;
//                  a key read that waits ends the pause at once
//   wait:MS        no key is waiting for MS milliseconds
//   Break          the Ctrl-Break handler runs
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::key_script {

struct token {
  enum kind_t : uint8_t { key, blocks, wait_ms, ctrl_break };
  kind_t kind = key;
  uint32_t value = 0;  // key: a keystroke (bios_keys.h); blocks: N; wait_ms: MS
  bool operator==(const token&) const = default;
};

// Parses a whole script. On failure returns false, leaves *out as it was and puts
// one line into *error naming the token at fault.
bool parse(const std::string& text, std::vector<token>* out, std::string* error);

// The token that types `key` (bios_keys.h): the character itself, or its name
// ("Enter", "Ctrl-Left", "F5", "Ctrl-A", "At", "Space"). Empty for a key that no
// token names (Page Up, Insert, Shift-F1, a byte outside 1..126 ...).
std::string name_of(int key);

// ---- Playing the installed script ----------------------------------------------
// The script's position moves only when the keyboard asks. A pause is measured
// from the moment its token became the next one: blocks from the count of blocks
// taken then, milliseconds from the clock then.

enum class offered : uint8_t {
  key,         // `key` is the next keystroke; take() consumes it
  hold,        // a pause is in force; a wall-time pause lasts until `until_ms`
  ctrl_break,  // a Break token, consumed: run the Ctrl-Break handler
  used_up,     // no tokens left
};

struct offer {
  offered kind = offered::used_up;
  int key = 0;
  uint64_t until_ms = 0;  // hold on a wall-time pause; 0 for a block pause
};

void install(const std::vector<token>& tokens, uint64_t blocks_now, uint64_t now_ms);
bool installed();
// What the script offers now. `reading` is a key read that waits: a block pause
// ends at once for it.
offer next(bool reading, uint64_t blocks_now, uint64_t now_ms);
// Consumes the key that next() offered.
void take(uint64_t blocks_now, uint64_t now_ms);
void reset();

}  // namespace host::key_script
