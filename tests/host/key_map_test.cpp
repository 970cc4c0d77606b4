// SPDX-License-Identifier: MIT
// Window keys as the BIOS delivers them.
#include <gtest/gtest.h>

#include "platform/host/base/bios_keys.h"
#include "platform/host/linux/window/key_map.h"

namespace {

using host::key_map::action;
using host::key_map::does;

// Checks the two functions that turn window input into keys: from_keydown, given a key symbol and
// its modifiers, and from_text, given one value of typed text. A row of the first test pairs a
// symbol and a modifier mask with the expected action, where {} is the empty action. The two
// routes must not overlap: a key that types a character, such as a plain a or keypad 4 with Num
// Lock on, gives {} on key down, since its character arrives as text and would otherwise come
// twice.
action key(int k) { return {does::key, k}; }
// Goes through bios::extended, so that ext(75) expects the Left key and not character 75, which is
// 'K'.
action ext(int scan) { return key(host::bios::extended(scan)); }

// One symbol changes its meaning with the modifiers, so several rows can hang on one branch: F11
// alone is full_screen, with Shift extended 135, with Ctrl extended 137.
TEST(KeyMap, KeyDownToBios) {
  const struct {
    SDL_Keycode sym;
    // SDL keeps separate bits for the left and the right modifier key. The rows mix both sides, so
    // the mapping has to accept either.
    uint16_t mod;
    action expected;
  } cases[] = {
      {SDLK_RETURN, KMOD_NONE, key(13)},
      {SDLK_KP_ENTER, KMOD_NONE, key(13)},
      {SDLK_ESCAPE, KMOD_NONE, key(27)},
      {SDLK_BACKSPACE, KMOD_NONE, key(8)},
      {SDLK_TAB, KMOD_NONE, key(9)},
      {SDLK_TAB, KMOD_LSHIFT, ext(15)},
      {SDLK_HOME, KMOD_NONE, ext(71)},
      {SDLK_UP, KMOD_NONE, ext(72)},
      {SDLK_LEFT, KMOD_NONE, ext(75)},
      {SDLK_RIGHT, KMOD_NONE, ext(77)},
      {SDLK_END, KMOD_NONE, ext(79)},
      {SDLK_DOWN, KMOD_NONE, ext(80)},
      {SDLK_PAGEUP, KMOD_NONE, ext(73)},
      {SDLK_PAGEDOWN, KMOD_NONE, ext(81)},
      {SDLK_INSERT, KMOD_NONE, ext(82)},
      {SDLK_DELETE, KMOD_NONE, ext(83)},
      {SDLK_LEFT, KMOD_LCTRL, ext(115)},
      {SDLK_RIGHT, KMOD_RCTRL, ext(116)},
      {SDLK_UP, KMOD_LCTRL, ext(141)},
      {SDLK_DOWN, KMOD_LCTRL, ext(145)},
      {SDLK_UP, KMOD_LALT, ext(152)},
      {SDLK_LEFT, KMOD_RALT, ext(155)},
      {SDLK_RIGHT, KMOD_LALT, ext(157)},
      {SDLK_DOWN, KMOD_LALT, ext(160)},
      {SDLK_LEFT, KMOD_LSHIFT, ext(75)},
      {SDLK_INSERT, KMOD_LCTRL, {}},  // the BIOS has no code for it
      {SDLK_F1, KMOD_NONE, ext(59)},
      {SDLK_F10, KMOD_NONE, ext(68)},
      {SDLK_F11, KMOD_LSHIFT, ext(135)},
      {SDLK_F1, KMOD_LSHIFT, ext(84)},
      {SDLK_F1, KMOD_LCTRL, ext(94)},
      {SDLK_F10, KMOD_LALT, ext(113)},
      {SDLK_F11, KMOD_LCTRL, ext(137)},
      {SDLK_a, KMOD_LCTRL, key(1)},
      {SDLK_c, KMOD_RCTRL, key(3)},
      {SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, key(26)},
      {SDLK_a, KMOD_NONE, {}},  // printable keys come as text
      {SDLK_SPACE, KMOD_NONE, {}},
      {SDLK_KP_4, KMOD_NONE, ext(75)},  // Num Lock off: the keypad is the cursor
      {SDLK_KP_8, KMOD_NONE, ext(72)},
      {SDLK_KP_4, KMOD_NUM, {}},  // Num Lock on: its digit comes as text
      {SDLK_LSHIFT, KMOD_LSHIFT, {}},
      {SDLK_F12, KMOD_NONE, {does::screenshot, 0}},
      {SDLK_F12, KMOD_LCTRL, {does::screenshot, 0}},
      {SDLK_F11, KMOD_NONE, {does::full_screen, 0}},
      {SDLK_RETURN, KMOD_LALT, {does::full_screen, 0}},
      {SDLK_KP_ENTER, KMOD_RALT, {does::full_screen, 0}},
      {SDLK_PAUSE, KMOD_NONE, {does::ctrl_break, 0}},
      {SDLK_PAUSE, KMOD_LCTRL, {does::ctrl_break, 0}},
      {SDLK_SCROLLLOCK, KMOD_LCTRL, {does::ctrl_break, 0}},
      {SDLK_SCROLLLOCK, KMOD_NONE, {}},
  };
  // All rows share one assertion, so only the key name and the mask in the message tell which row
  // failed.
  for (const auto& c : cases)
    EXPECT_EQ(host::key_map::from_keydown(c.sym, c.mod), c.expected)
        << SDL_GetKeyName(c.sym) << " mod " << c.mod;
}

TEST(KeyMap, TextToCharacters) {
  EXPECT_EQ(host::key_map::from_text(' '), ' ');
  EXPECT_EQ(host::key_map::from_text('q'), 'q');
  EXPECT_EQ(host::key_map::from_text('~'), '~');
  EXPECT_EQ(host::key_map::from_text('@'), '@');
  // DEL comes right after '~' (7Eh), the last printable ASCII character; -1 means that the value
  // gives no key.
  EXPECT_EQ(host::key_map::from_text(0x7F), -1);
  // Esc already comes from from_keydown as 27, so it must not count as text too.
  EXPECT_EQ(host::key_map::from_text(0x1B), -1);
  EXPECT_EQ(host::key_map::from_text(0xC3), -1);  // a byte of UTF-8
}

}  // namespace
