// SPDX-License-Identifier: MIT
// The keyboard commands: one key read and acted on, in live and in freeze mode.
#pragma once

#include <cstdint>

namespace keyboard_commands {

// Key codes: a character is its code; a key that comes as 0 and a scan code is
// 256 + the scan code.
constexpr int16_t home = 256 + 71;
constexpr int16_t up = 256 + 72;
constexpr int16_t left = 256 + 75;
constexpr int16_t right = 256 + 77;
constexpr int16_t end = 256 + 79;
constexpr int16_t down = 256 + 80;
constexpr int16_t ctrl_left = 256 + 115;
constexpr int16_t ctrl_right = 256 + 116;
constexpr int16_t ctrl_up = 256 + 141;
constexpr int16_t ctrl_down = 256 + 145;
constexpr int16_t alt_up = 256 + 152;
constexpr int16_t alt_left = 256 + 155;
constexpr int16_t alt_right = 256 + 157;
constexpr int16_t alt_down = 256 + 160;

// Reads one key (waiting for it) and acts on it: settings change, the tables
// that depend on them are rebuilt and the screen parts that show them redrawn;
// the bars follow at the next render pass. 0 when the program is to end (Q, q,
// Esc, Ctrl-C), else 1.
int16_t handle_key();

}  // namespace keyboard_commands
