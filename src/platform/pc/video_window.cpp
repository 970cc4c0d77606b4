// SPDX-License-Identifier: MIT
// The video window at A000h (platform/api/video.h): the VGA's own accesses.
#include "platform/api/video.h"

#include "platform/pc/vga.h"

namespace video {

// Hands each access to the A000h window straight to pc::vga, which holds all the state; a read
// reloads the latches there, so the callers' order of reads and writes matters.
uint8_t video_read(uint16_t offset) { return pc::vga::read(offset); }
void video_write(uint16_t offset, uint8_t value) { pc::vga::write(offset, value); }

void video_fill(uint16_t offset, int count, uint16_t stride, uint8_t value) {
  pc::vga::fill(offset, count, stride, value);
}

void video_modify(uint16_t offset, int count, uint16_t stride, uint8_t keep, uint8_t set) {
  pc::vga::modify(offset, count, stride, keep, set);
}

void video_modify_each(uint16_t offset, int count, uint16_t stride, uint8_t keep, const uint8_t* set) {
  pc::vga::modify_each(offset, count, stride, keep, set);
}

// The runs pass through unconverted because pc::vga::runs is an alias of video_runs.
void video_modify_runs(const video_runs& runs, uint16_t stride) { pc::vga::modify_runs(runs, stride); }

}  // namespace video
