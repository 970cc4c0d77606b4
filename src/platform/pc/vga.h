// SPDX-License-Identifier: MIT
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

#include "platform/api/video.h"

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

// CPU access to the A000h window (offset within the segment), as
// platform/api/video.h describes it. Inline below: the common access costs a
// test and one word.
inline uint8_t read(uint16_t offset);
inline void write(uint16_t offset, uint8_t value);
// The window's bulk forms: count writes of one value, count read-modify-writes
// ((byte & keep) | set, or set[i] from a table), and runs of those with one
// stride, from offset by stride (in 16 bits). They leave the planes, the latches and the change mark as
// the accesses one by one leave them. No register can change within one, so the
// path of a whole call is looked at once: most are masked stores of one word.
void fill(uint16_t offset, int count, uint16_t stride, uint8_t value);
void modify(uint16_t offset, int count, uint16_t stride, uint8_t keep, uint8_t set);
void modify_each(uint16_t offset, int count, uint16_t stride, uint8_t keep, const uint8_t* set);
using runs = video::video_runs;
void modify_runs(const runs& r, uint16_t stride);

// The byte of one plane at an offset, as the tests and the display look at it.
// Whoever writes it directly calls note_change() afterwards.
uint8_t& plane_byte(int plane, uint16_t offset);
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
// A value differs from the one the previous call returned exactly when something
// changed in between. Any thread may ask; a write through the CPU window counts
// from the next register write, or the next call on the adapter's thread, so
// that a pass of writes marks the change once.
uint64_t generation();

void reset();

// ---- The CPU access path -----------------------------------------------------
namespace detail {

// A word with the same byte in every plane.
constexpr uint32_t all_planes(uint8_t byte) { return byte * 0x01010101u; }
// A word whose byte k is FFh where bit k of the nibble is set: a colour's planes.
constexpr uint32_t planes_of(uint8_t nibble) {
  return (nibble & 1u) * 0xFFu | ((nibble >> 1) & 1u) * 0xFF00u | ((nibble >> 2) & 1u) * 0xFF0000u |
         ((nibble >> 3) & 1u) * 0xFF000000u;
}

// What a CPU access needs of the registers, recomputed whenever one of them is
// written, so that the common access costs a test and one word.
struct access_path {
  uint8_t read_shift;  // 8 * Read Map Select
  bool color_compare;  // Graphics Mode bit 3: read mode 1
  bool plain_write;    // write mode 0, no rotation, no set/reset, replace, bit mask FFh
  uint32_t map_mask;   // planes_of(Sequencer Map Mask): the bytes a write may change
};
extern access_path path;
// The four latches, laid out as a memory word: every read loads all four, as the
// adapter does, whether or not a write will combine with them.
extern uint32_t latches;
// The display memory as the adapter holds it: one word per offset with the four
// planes side by side, plane k in bits 8k..8k+7, so that a CPU access touches one
// word however many planes take part.
extern uint32_t memory[plane_size];
// Set by every change of the planes or the DAC; generation() turns it into a new
// number. A store of a constant, not a count, so that one pixel write does not
// wait for the last.
extern std::atomic<bool> changed;
// Set by a write through the window, on the adapter's thread; made a
// change by the next register write or generation() there.
extern bool written;

uint8_t read_color_compare();
void write_general(uint16_t offset, uint8_t value);

inline void mark_changed() { changed.store(true, std::memory_order_release); }

}  // namespace detail

inline uint8_t read(uint16_t offset) {
  const detail::access_path& p = detail::path;
  const uint32_t latches = detail::memory[offset];
  detail::latches = latches;
  if (!p.color_compare) [[likely]]
    return uint8_t(latches >> p.read_shift);
  return detail::read_color_compare();
}

inline void write(uint16_t offset, uint8_t value) {
  const detail::access_path& p = detail::path;
  if (p.plain_write) [[likely]] {
    uint32_t& word = detail::memory[offset];
    word = (word & ~p.map_mask) | (detail::all_planes(value) & p.map_mask);
    detail::written = true;
  } else {
    detail::write_general(offset, value);
  }
}

}  // namespace pc::vga
