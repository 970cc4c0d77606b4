// SPDX-License-Identifier: MIT
#include "platform/host/linux/window/key_map.h"

#include "platform/host/base/bios_keys.h"

namespace host::key_map {
namespace {

struct cursor_key {
  SDL_Keycode sym;
  SDL_Keycode keypad;  // the same key on the keypad, with Num Lock off
  int plain, ctrl, alt;  // scan codes; 0: the BIOS has none
};

// Insert and Delete carry 0 for Ctrl and Alt, so those combinations come out as does::nothing.
constexpr cursor_key cursor_keys[] = {
    {SDLK_LEFT, SDLK_KP_4, bios::scan::left, bios::scan::ctrl_left, bios::scan::alt_left},
    {SDLK_RIGHT, SDLK_KP_6, bios::scan::right, bios::scan::ctrl_right, bios::scan::alt_right},
    {SDLK_UP, SDLK_KP_8, bios::scan::up, bios::scan::ctrl_up, bios::scan::alt_up},
    {SDLK_DOWN, SDLK_KP_2, bios::scan::down, bios::scan::ctrl_down, bios::scan::alt_down},
    {SDLK_HOME, SDLK_KP_7, bios::scan::home, bios::scan::ctrl_home, bios::scan::alt_home},
    {SDLK_END, SDLK_KP_1, bios::scan::end, bios::scan::ctrl_end, bios::scan::alt_end},
    {SDLK_PAGEUP, SDLK_KP_9, bios::scan::page_up, bios::scan::ctrl_page_up, bios::scan::alt_page_up},
    {SDLK_PAGEDOWN, SDLK_KP_3, bios::scan::page_down, bios::scan::ctrl_page_down,
     bios::scan::alt_page_down},
    {SDLK_INSERT, SDLK_KP_0, bios::scan::insert, 0, 0},
    {SDLK_DELETE, SDLK_KP_PERIOD, bios::scan::del, 0, 0},
};

action key(int k) { return {does::key, k}; }
// A scan code of 0 must give the empty action: wrapped in key(), it would be typed as a real key.
action extended(int scan) { return scan ? key(bios::extended(scan)) : action{}; }

// F1..F10 and their Shift, Ctrl and Alt forms run in blocks of ten; F11 sits apart.
action function_key(int n, bool shift, bool ctrl, bool alt) {
  // Alt wins over Ctrl, and Ctrl over Shift, when several are held. The offset counts from the
  // block's first key: Shift-F3 is shift_f1 + 2.
  if (n <= 10) {
    const int first = alt ? bios::scan::alt_f1 : ctrl ? bios::scan::ctrl_f1
                    : shift ? bios::scan::shift_f1 : bios::scan::f1;
    return extended(first + n - 1);
  }
  return extended(alt ? bios::scan::alt_f11 : ctrl ? bios::scan::ctrl_f11
                  : shift ? bios::scan::shift_f11 : bios::scan::f11);
}

}  // namespace

// The order of the tests matters: the window's own keys and Ctrl-Break leave first, so the later
// steps never see F12, plain F11 or Alt-Enter.
action from_keydown(SDL_Keycode sym, uint16_t mod) {
  const bool shift = mod & KMOD_SHIFT, ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;
  const bool num_lock = mod & KMOD_NUM;

  if (sym == SDLK_F12) return {does::screenshot, 0};
  // Plain F11 is the window's; Shift, Ctrl and Alt with it still reach the program.
  if ((sym == SDLK_F11 && !shift && !ctrl && !alt) ||
      (alt && (sym == SDLK_RETURN || sym == SDLK_KP_ENTER)))
    return {does::full_screen, 0};
  if (sym == SDLK_PAUSE || (sym == SDLK_SCROLLLOCK && ctrl)) return {does::ctrl_break, 0};

  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return key(bios::enter);
    case SDLK_ESCAPE: return key(bios::esc);
    case SDLK_BACKSPACE: return key(bios::backspace);
    case SDLK_TAB: return shift ? extended(bios::scan::back_tab) : key(bios::tab);
    default: break;
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F11)
    return function_key(int(sym - SDLK_F1) + 1, shift, ctrl, alt);

  // With Num Lock on, a keypad key matches no row and ends as does::nothing, leaving its digit to
  // the text event. Shift is not looked at: Shift-Left gives the plain Left code.
  for (const cursor_key& c : cursor_keys) {
    if (sym != c.sym && !(sym == c.keypad && !num_lock)) continue;
    return extended(alt ? c.alt : ctrl ? c.ctrl : c.plain);
  }
  // SDL's letter keycodes are the lower-case ASCII codes, with or without Shift: for Ctrl-C, 'c' -
  // 'a' is 2, which makes 'C'.
  if (ctrl && sym >= SDLK_a && sym <= SDLK_z)
    return key(bios::ctrl_letter(char('A' + (sym - SDLK_a))));
  return {};
}

// Bytes of a multi-byte UTF-8 character are all 0x80 or above, so each one gives -1 and an
// accented letter types nothing.
int from_text(unsigned char c) { return c >= 0x20 && c < 0x7F ? c : -1; }

}  // namespace host::key_map
