// SPDX-License-Identifier: MIT
// The first 8237 DMA controller (channels 0-3): ports 00h-07h, 0Ah, 0Bh, 0Ch and
// the page registers 87h, 83h, 81h, 82h, with the byte-pointer flip-flop,
// base/current address and count, mode and mask of the real chip. A single-cycle
// transfer moves count + 1 bytes, incrementing the address within its 64 KiB page
// (it wraps inside the page), and masks the channel at its end.
//
// Also: 08h status (read; the terminal-count bits clear on reading) and command
// (bit 2 disables the controller), 09h request (accepted), 0Dh master clear,
// 0Eh clear mask register, 0Fh write all mask bits; reading 00h-07h gives the
// current address and count through the flip-flop. Mode bit 5 (address
// decrement) and bit 4 (auto-initialisation: the base registers are reloaded at
// terminal count and the channel stays unmasked) work as on the chip.
//
// A device's thread moves bytes while the program's thread programs the chip: the
// state is guarded by a lock, and every call below is safe from either thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::dma_chip {

void init();  // claims the ports

// What a device sees of its channel.
struct channel_state {
  uint16_t base_address, current_address;
  uint16_t base_count, current_count;
  uint8_t page;
  uint8_t mode;
  bool masked;
  bool terminal_count;  // the last transfer reached its end
};
channel_state state(int channel);

// True when the controller is enabled and the channel unmasked and programmed for
// a transfer in the given direction (to_memory: device to memory, a write
// transfer; mode bits 3..2 = 01, or 10 for a read transfer), in single, demand or
// block mode (cascade moves nothing).
bool ready(int channel, bool to_memory);

// The device moves up to n bytes through its channel into memory. Returns how many
// were moved: 0 when the channel is not ready for it, fewer than n when the count
// ran out (the channel then masks itself and terminal_count is set). A transfer
// stops at its terminal count even with auto-initialisation, so that the device
// can raise its interrupt there.
size_t write_to_memory(int channel, const uint8_t* data, size_t n);
// Out of memory to the device (playback): the same rules.
size_t read_from_memory(int channel, uint8_t* out, size_t n);

// Bytes the programmed transfer still has to move (current count + 1), 0 if masked.
uint32_t remaining(int channel);

void reset();

}  // namespace pc::dma_chip
