// The VGA's video window at segment A000h, as the program reaches it: the
// renderer through the adapter's latches and write modes, byte by byte; the
// graphics library's EGA/VGA driver through the planes themselves (pc::vga), as
// a driver that knows the adapter does.
#pragma once

#include <cstdint>

#include "platform/pc/vga.h"

namespace video {

// A byte read loads the four latches and returns the plane chosen by Read Map
// Select; a write goes through the Graphics Controller's write mode to every plane
// enabled by the Sequencer's Map Mask.
inline uint8_t video_read(uint16_t offset) { return pc::vga::read(offset); }
inline void video_write(uint16_t offset, uint8_t value) { pc::vga::write(offset, value); }
// count bytes down a column, offset, offset + stride, ..., each read and written
// back as (byte & keep) | set: what video_read and video_write one after another
// do, at one look at the registers for the whole run.
inline void video_update_run(uint16_t offset, int count, uint16_t stride, uint8_t keep,
                             uint8_t set) {
  pc::vga::read_modify_write_run(offset, count, stride, keep, set);
}

}  // namespace video
