// SPDX-License-Identifier: MIT
// Keys of the window (SDL key and text events) as the BIOS delivers them.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace host::key_map {

enum class does : uint8_t {
  nothing,     // not a key of its own (printable keys come as text)
  key,         // `key` (bios_keys.h)
  ctrl_break,  // Pause, Ctrl-Pause, Ctrl-ScrollLock
  screenshot,  // F12: the window's own, not passed on
  full_screen, // F11, Alt-Enter: the window's own too
};

struct action {
  does kind = does::nothing;
  int key = 0;
  bool operator==(const action&) const = default;
};

// A key press: Enter, Esc, Backspace, Tab, Ctrl with a letter, and the cursor,
// editing and function keys with their Shift, Ctrl and Alt forms. The keypad's
// cursor keys count when Num Lock is off.
action from_keydown(SDL_Keycode sym, uint16_t mod);

// One byte of a text event: the printable ASCII characters; -1 for the rest.
int from_text(unsigned char c);

}  // namespace host::key_map
