// SPDX-License-Identifier: MIT
// A state of the VGA's write and read registers, named for a table of cases, and
// its loading through the Sequencer's and the Graphics Controller's ports: what
// another part of the program (or anything else) may have left in them.
#pragma once

#include <cstdint>
#include <ostream>

#include "platform/pc/io.h"

namespace support {

struct vga_registers {
  const char* name;
  uint8_t map_mask, read_map, mode, rotate, enable_set_reset, bit_mask, set_reset;
  // As the BIOS's mode set leaves them, unless a case says otherwise.
  uint8_t colour_compare = 0x00;
  uint8_t colour_dont_care = 0x0F;
};
inline void PrintTo(const vga_registers& r, std::ostream* os) { *os << r.name; }

inline void load(const vga_registers& r) {
  const uint8_t gc[][2] = {{0x00, r.set_reset}, {0x01, r.enable_set_reset},
                           {0x02, r.colour_compare}, {0x03, r.rotate},
                           {0x04, r.read_map},  {0x05, r.mode},
                           {0x07, r.colour_dont_care}, {0x08, r.bit_mask}};
  for (const auto& [index, value] : gc) {
    pc::io::out(0x3CE, index);
    pc::io::out(0x3CF, value);
  }
  pc::io::out(0x3C4, 0x02);
  pc::io::out(0x3C5, r.map_mask);
}

}  // namespace support
