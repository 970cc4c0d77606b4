// The first 8237 DMA controller (channels 0-3): ports 00h-07h, 0Ah, 0Bh, 0Ch and
// the page registers 87h, 83h, 81h, 82h, with the byte-pointer flip-flop,
// base/current address and count, mode and mask of the real chip. A single-cycle
// transfer moves count + 1 bytes, incrementing the address within its 64 KiB page
// (it wraps inside the page), and masks the channel at its end.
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

// True when the channel is unmasked and programmed for a single-cycle transfer in
// the given direction (to_memory: device to memory, a write transfer).
bool ready(int channel, bool to_memory);

// The device moves up to n bytes through its channel into memory. Returns how many
// were moved: 0 when the channel is not ready for it, fewer than n when the count
// ran out (the channel then masks itself and terminal_count is set).
size_t write_to_memory(int channel, const uint8_t* data, size_t n);
// Out of memory to the device (playback): the same rules.
size_t read_from_memory(int channel, uint8_t* out, size_t n);

// Bytes the programmed transfer still has to move (current count + 1), 0 if masked.
uint32_t remaining(int channel);

void reset();

}  // namespace pc::dma_chip
