// SPDX-License-Identifier: MIT
// The video window at segment A000h, as a DOS program reaches it in mode 12h:
// the VGA's four planes behind the adapter's latches, Graphics Controller and
// Sequencer. The program sets those registers through their ports (dos.h:
// Sequencer 3C4h/3C5h, Graphics Controller 3CEh/3CFh) and then reads and writes
// bytes of the window, one at a time or in the bulk forms below, which are
// those same accesses done as a loop or a string instruction does them. An
// offset is 16 bits and wraps within the segment, as DI does.
#pragma once

#include <cstdint>

namespace video {

// A read loads the four latches with the four planes' bytes at the offset and
// returns the byte of the plane that Read Map Select chooses (read mode 0), or
// the pixels whose colour matches Color Compare (read mode 1).
uint8_t video_read(uint16_t offset);
// A write goes through the Graphics Controller (write mode, rotation, set/reset,
// logical function with the latches, bit mask) into every plane that the
// Sequencer's Map Mask enables. It leaves the latches as they are.
void video_write(uint16_t offset, uint8_t value);

// ---- Bulk forms -----------------------------------------------------------------
// Each does count accesses at offset, offset + stride, offset + 2 * stride, ...
// (in 16 bits), exactly as the single accesses one after another do them: the
// same planes, the same latches afterwards. A count of 0 or less does nothing.
// Stride 1 runs along a row, stride 80 down a column of mode 12h.

// Writes of one value: `rep stosb` along a row, `stosb` and `add di, 79` in a
// loop down a column.
void video_fill(uint16_t offset, int count, uint16_t stride, uint8_t value);

// Read-modify-writes: each byte read and written back as (byte & keep) | set, as
// `mov al, es:[di]`, `and al, keep`, `or al, set`, `mov es:[di], al` do. With keep
// 0 the byte written is `set` whatever the read returned: the read is there for
// the latches, which a bit mask or write mode 3 combines the write with.
void video_modify(uint16_t offset, int count, uint16_t stride, uint8_t keep, uint8_t set);

// The same with a byte of its own for each: byte i read and written back as
// (byte & keep) | set[i], as a loop that takes set[i] with `lodsb` does: the rows
// of a glyph down its column, for one.
void video_modify_each(uint16_t offset, int count, uint16_t stride, uint8_t keep, const uint8_t* set);

// Several read-modify-write runs with one stride, one after another: run i is
// video_modify(offset[i], count[i], stride, keep[i], set[i]).
struct video_runs {
  const uint16_t* offset;
  const int16_t* count;
  const uint8_t* keep;
  const uint8_t* set;
  int n;
};
void video_modify_runs(const video_runs& runs, uint16_t stride);

}  // namespace video
