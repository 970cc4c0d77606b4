// SPDX-License-Identifier: MIT
#include "capture/dma.h"

#include "platform/api/dos.h"

namespace dma {

uint16_t dma_error = 0;

const char* const dma_error_messages[13] = {
    "",
    "Region not in contiguous memory.",
    "Region crossed a physical alignment boundary.",
    "Unable to lock pages.",
    "No buffer available.",
    "Region too large for buffer.",
    "Buffer currently in use.",
    "Invalid memory region.",
    "Region was not locked.",
    "Number of physical pages greater than table length.",
    "Ivalid buffer ID.",
    "Copy out of buffer range.",
    "Invalid DMA channel number.",
};

// Bits 16..19 of the physical address, one register per channel.
const uint8_t dma_page_ports[4] = {0x87, 0x83, 0x81, 0x82};

namespace {

constexpr uint16_t error_page_boundary = 2;
constexpr uint16_t error_channel = 12;

constexpr uint16_t single_mask_port = 0x0A;
constexpr uint16_t mode_port = 0x0B;
constexpr uint16_t flip_flop_port = 0x0C;

constexpr uint8_t mask_bit = 0x04;        // single mask: 1 masks, 0 unmasks
constexpr uint8_t mode_to_memory = 0x44;  // single transfer, increment, write to memory
constexpr uint8_t mode_from_memory = 0x48;  // single transfer, increment, read from memory

// Channels are compared unsigned: -1 is 65535 and is refused like 4.
bool valid_channel(int16_t channel) { return uint16_t(channel) <= 3; }

uint16_t address_port(int16_t channel) { return uint16_t(2 * channel); }
uint16_t count_port(int16_t channel) { return uint16_t(2 * channel + 1); }

}  // namespace

int16_t dma_setup(int16_t channel, uint16_t segment, uint16_t offset, uint16_t length,
                  int16_t direction) {
  const uint16_t flags = dos::save_and_disable();
  dma_error = 0;
  const uint32_t phys = ((uint32_t(segment) << 4) + offset) & 0xFFFFF;
  const uint16_t address = uint16_t(phys);
  const uint8_t page = uint8_t(phys >> 16);

  int16_t result = 0;
  if (!valid_channel(channel)) {
    dma_error = error_channel;
    result = -1;
  } else if (uint32_t(address) + length >= 0x10000) {
    // The controller moves length + 1 bytes and cannot carry into the page
    // register: the last byte, at address + length, must stay in this page.
    dma_error = error_page_boundary;
    result = -1;
  } else {
    dos::disable();  // from the first write to the last, whatever the caller had
    dos::port_out(flip_flop_port, 0x00);  // any value clears the byte-pointer flip-flop
    dos::port_out(address_port(channel), uint8_t(address));
    dos::port_out(address_port(channel), uint8_t(address >> 8));
    dos::port_out(dma_page_ports[channel], page);
    dos::port_out(count_port(channel), uint8_t(length));
    dos::port_out(count_port(channel), uint8_t(length >> 8));
    dos::port_out(mode_port, uint8_t((direction ? mode_from_memory : mode_to_memory) + channel));
    dos::port_out(single_mask_port, uint8_t(channel));  // bit 2 clear: unmask
  }
  dos::restore(flags);
  return result;
}

int16_t dma_mask_channel(int16_t channel) {
  dma_error = 0;
  if (!valid_channel(channel)) {
    dma_error = error_channel;
    return -1;
  }
  dos::port_out(single_mask_port, uint8_t(mask_bit | channel));
  return 0;
}

int32_t dma_read_count(int16_t channel) {
  if (!valid_channel(channel)) {
    dma_error = error_channel;
    return -1;
  }
  const uint16_t flags = dos::save_and_disable();
  const uint8_t low = dos::port_in(count_port(channel));
  const uint8_t high = dos::port_in(count_port(channel));
  dos::restore(flags);
  return int32_t(high) * 256 + low;
}

void reset() { dma_error = 0; }

}  // namespace dma
