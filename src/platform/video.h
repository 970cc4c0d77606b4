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
// Runs of bytes down columns, side by side (pc::vga::runs): each byte of run i
// read and written back as (byte & keep[i]) | set[i], the runs one after another:
// what video_read and video_write one after another do, at one look at the
// registers for them all.
using video_runs = pc::vga::runs;
inline void video_update_runs(const video_runs& runs, uint16_t stride) {
  pc::vga::read_modify_write_runs(runs, stride);
}

}  // namespace video
