// The VGA's video window at segment A000h, as the program reaches it: the
// renderer through the adapter's latches and write modes, byte by byte.
#pragma once

#include <cstdint>

namespace video {

// A byte read loads the four latches and returns the plane chosen by Read Map
// Select; a write goes through the Graphics Controller's write mode to every plane
// enabled by the Sequencer's Map Mask.
uint8_t video_read(uint16_t offset);
void video_write(uint16_t offset, uint8_t value);

// Runs of bytes down columns, side by side: each byte of run i read and written
// back as (byte & keep[i]) | set[i], the runs one after another: what video_read
// and video_write one after another do, at one look at the registers for them all.
struct video_runs {
  const uint16_t* offset;
  const int16_t* count;
  const uint8_t* keep;
  const uint8_t* set;
  int n;
};
void video_update_runs(const video_runs& runs, uint16_t stride);

}  // namespace video
