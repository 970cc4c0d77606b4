// SPDX-License-Identifier: MIT
// Escape sequences of a terminal's cursor and function keys.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/host/base/bios_keys.h"
#include "platform/host/process/terminal.h"

namespace {

// Feeds the decoder the bytes that follow ESC, with an explicit length, and compares the key code
// it returns. Several spellings lead to one key: [H, OH and [1~ all give extended(71).
TEST(TerminalKeys, EscapeSequencesToBios) {
  using host::bios::extended;
  const struct {
    // A modifier parameter changes the code: [D is 75, but [1;5D (Ctrl) is 115 and [1;3D (Alt) is
    // 155. An unfinished sequence, an unlisted number or a parameter too many must give no_key,
    // not the nearest key.
    const char* sequence;  // after the ESC
    int key;
  } cases[] = {
      {"[A", extended(72)},    {"[B", extended(80)},    {"[C", extended(77)},
      {"[D", extended(75)},    {"[H", extended(71)},    {"[F", extended(79)},
      {"OH", extended(71)},    {"OF", extended(79)},    {"[1~", extended(71)},
      {"[4~", extended(79)},   {"[5~", extended(73)},   {"[6~", extended(81)},
      {"[2~", extended(82)},   {"[3~", extended(83)},   {"OP", extended(59)},
      {"OS", extended(62)},    {"[11~", extended(59)},  {"[15~", extended(63)},
      {"[17~", extended(64)},  {"[21~", extended(68)},  {"[23~", extended(133)},
      {"[24~", extended(134)}, {"[1;5D", extended(115)}, {"[1;5C", extended(116)},
      {"[1;5A", extended(141)}, {"[1;5B", extended(145)}, {"[1;3A", extended(152)},
      {"[1;3D", extended(155)}, {"[1;3C", extended(157)}, {"[1;3B", extended(160)},
      {"[Z", host::terminal::no_key}, {"[99~", host::terminal::no_key},
      {"[1;5~", host::terminal::no_key}, {"x", host::terminal::no_key},
      {"[", host::terminal::no_key}, {"[1;2;3A", host::terminal::no_key},
  };
  // The sequence is streamed on failure because the key codes alone would not tell which row
  // broke.
  for (const auto& c : cases)
    EXPECT_EQ(host::terminal::decode_escape(c.sequence, int(std::strlen(c.sequence))), c.key)
        << c.sequence;
}

}  // namespace
