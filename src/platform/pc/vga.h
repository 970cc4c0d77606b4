// The VGA adapter in mode 12h: four 64 KiB bit planes behind the CPU window at
// A000h with the four latches, the Sequencer (3C4h/3C5h) Map Mask, the Graphics
// Controller (3CEh/3CFh) registers 0-8 in write mode 0 and read mode 0, the fixed
// attribute palette and the 256-register DAC with 6-bit red, green and blue.
//
// Write modes 1-3 and read mode 1 (colour compare) work as well. The adapter is
// driven from the program's thread only; another thread may poll generation().
#pragma once

#include <atomic>
#include <cstdint>

namespace pc::vga {

constexpr int width = 640;
constexpr int height = 480;
constexpr int bytes_per_row = 80;
constexpr uint32_t plane_size = 0x10000;

void init();  // claims 3C4h/3C5h, 3CEh/3CFh and the DAC ports 3C6h-3C9h

// BIOS mode set: 12h clears the planes, resets the registers and loads the default
// DAC; any other mode is the text mode (the planes keep their contents).
void set_mode(uint8_t mode);
uint8_t mode();

// CPU access to the A000h window (offset within the segment). Inline below: the
// renderer does one read-modify-write per changed pixel.
inline uint8_t read(uint16_t offset);
inline void write(uint16_t offset, uint8_t value);

// Direct plane access for the graphics driver and the display. Whoever writes the
// planes directly calls note_change() afterwards.
uint8_t* plane(int index);
void note_change();

// The attribute palette: colour 0..15 to DAC register.
extern const uint8_t attribute_palette[16];
// Values are 6-bit: the DAC keeps the low six bits of each, as the port does.
void set_dac(uint8_t reg, uint8_t red, uint8_t green, uint8_t blue);
void get_dac(uint8_t reg, uint8_t* red, uint8_t* green, uint8_t* blue);

// The colour (0..15) of a pixel, and the whole screen as 0xRRGGBB values (each
// 6-bit DAC value v becoming (v * 4) + (v / 16)).
uint8_t pixel(int x, int y);
void to_rgb(uint32_t* out /* width * height */);

// Changes whenever the planes or the DAC change: the display redraws only then.
uint64_t generation();

void reset();

// ---- The CPU access path -----------------------------------------------------
namespace detail {

// What a CPU access needs of the registers, recomputed whenever one of them is
// written, so that the common access costs a test and the plane moves.
struct access_path {
  uint8_t latch[4];
  uint8_t read_map;    // Read Map Select, bits 1..0
  bool color_compare;  // Graphics Mode bit 3: read mode 1
  bool plain_write;    // write mode 0, no rotation, no set/reset, replace, bit mask FFh
  uint8_t map_mask;    // Sequencer Map Mask, bits 3..0
};
extern access_path path;
extern uint8_t planes[4][plane_size];
extern std::atomic<uint64_t> changes;

uint8_t read_color_compare();
void write_general(uint16_t offset, uint8_t value);

// Only the program's thread writes the counter, so a load and a store suffice:
// no locked instruction on every pixel.
inline void count_change() {
  changes.store(changes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

}  // namespace detail

inline uint8_t read(uint16_t offset) {
  detail::access_path& p = detail::path;
  for (int k = 0; k < 4; ++k) p.latch[k] = detail::planes[k][offset];
  if (!p.color_compare) [[likely]]
    return p.latch[p.read_map];
  return detail::read_color_compare();
}

inline void write(uint16_t offset, uint8_t value) {
  const detail::access_path& p = detail::path;
  if (p.plain_write) [[likely]] {
    for (int k = 0; k < 4; ++k)
      if (p.map_mask & (1 << k)) detail::planes[k][offset] = value;
  } else {
    detail::write_general(offset, value);
  }
  detail::count_change();
}

}  // namespace pc::vga
