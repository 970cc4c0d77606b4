// SPDX-License-Identifier: MIT
// Keystrokes as the BIOS keyboard buffer holds them. A key is a character code
// (1..255), or extended(scan) for a key that getch() delivers as 0 followed by
// its scan code. The Ctrl-Break word 0000h is extended(0): 0 and then 0.
#pragma once

namespace host::bios {

constexpr int extended_flag = 0x100;
constexpr int extended(int scan) { return extended_flag | scan; }
constexpr bool is_extended(int key) { return (key & extended_flag) != 0; }
constexpr int scan_of(int key) { return key & 0xFF; }

constexpr int enter = 0x0D;
constexpr int esc = 0x1B;
constexpr int backspace = 0x08;
constexpr int tab = 0x09;
constexpr int ctrl_break_word = extended(0x00);  // the BIOS stores 0000h for Ctrl-Break

// Ctrl with a letter: 1 for A to 26 for Z.
constexpr int ctrl_letter(char upper) { return upper - 'A' + 1; }

namespace scan {
constexpr int f1 = 0x3B;         // F1..F10 are 3Bh..44h
constexpr int f11 = 0x85;
constexpr int f12 = 0x86;
constexpr int shift_f1 = 0x54;   // Shift-F1..F10 54h..5Dh
constexpr int ctrl_f1 = 0x5E;    // Ctrl-F1..F10 5Eh..67h
constexpr int alt_f1 = 0x68;     // Alt-F1..F10 68h..71h
constexpr int shift_f11 = 0x87;
constexpr int shift_f12 = 0x88;
constexpr int ctrl_f11 = 0x89;
constexpr int ctrl_f12 = 0x8A;
constexpr int alt_f11 = 0x8B;
constexpr int alt_f12 = 0x8C;

constexpr int back_tab = 0x0F;  // Shift-Tab
constexpr int home = 0x47;
constexpr int up = 0x48;
constexpr int page_up = 0x49;
constexpr int left = 0x4B;
constexpr int right = 0x4D;
constexpr int end = 0x4F;
constexpr int down = 0x50;
constexpr int page_down = 0x51;
constexpr int insert = 0x52;
constexpr int del = 0x53;

constexpr int ctrl_left = 0x73;
constexpr int ctrl_right = 0x74;
constexpr int ctrl_end = 0x75;
constexpr int ctrl_page_down = 0x76;
constexpr int ctrl_home = 0x77;
constexpr int ctrl_page_up = 0x84;
constexpr int ctrl_up = 0x8D;
constexpr int ctrl_down = 0x91;

constexpr int alt_home = 0x97;
constexpr int alt_up = 0x98;
constexpr int alt_page_up = 0x99;
constexpr int alt_left = 0x9B;
constexpr int alt_right = 0x9D;
constexpr int alt_end = 0x9F;
constexpr int alt_down = 0xA0;
constexpr int alt_page_down = 0xA1;
}  // namespace scan

}  // namespace host::bios
