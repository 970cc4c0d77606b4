// SPDX-License-Identifier: MIT
#include "platform/pc/dma_chip.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <mutex>

#include "platform/pc/io.h"
#include "platform/pc/memory.h"

namespace pc::dma_chip {
namespace {

constexpr uint16_t page_ports[4] = {0x87, 0x83, 0x81, 0x82};

// Mode register fields.
constexpr uint8_t mode_transfer_type = 0x0C;  // bits 3..2
constexpr uint8_t type_write = 0x04;          // device to memory
constexpr uint8_t type_read = 0x08;           // memory to device
constexpr uint8_t mode_auto_init = 0x10;
constexpr uint8_t mode_decrement = 0x20;
constexpr uint8_t mode_select = 0xC0;  // bits 7..6
constexpr uint8_t select_cascade = 0xC0;

constexpr uint8_t command_disable = 0x04;  // controller disable

struct channel {
  uint16_t base_address, current_address;
  uint16_t base_count, current_count;
  uint8_t page;
  uint8_t mode;
};

struct controller {
  channel ch[4];
  uint8_t mask;     // bit n: channel n masked
  uint8_t status;   // bits 3..0 terminal count reached, 7..4 requests
  uint8_t command;
  bool flip_flop;   // false: the next byte is the low byte
};
controller dma{};

std::mutex state_mutex;

void master_clear() {
  dma.mask = 0x0F;
  dma.status = 0x00;
  dma.command = 0x00;
  dma.flip_flop = false;
}

// Low byte first, then high byte, as the flip-flop alternates.
void write_word_byte(uint16_t& word, uint8_t value) {
  if (dma.flip_flop)
    word = uint16_t((word & 0x00FF) | (value << 8));
  else
    word = uint16_t((word & 0xFF00) | value);
  dma.flip_flop = !dma.flip_flop;
}

uint8_t read_word_byte(uint16_t word) {
  const uint8_t value = dma.flip_flop ? uint8_t(word >> 8) : uint8_t(word);
  dma.flip_flop = !dma.flip_flop;
  return value;
}

uint8_t port_read(uint16_t port) {
  std::lock_guard lock(state_mutex);
  if (port < 0x08) {
    const channel& c = dma.ch[port >> 1];
    return read_word_byte(port & 1 ? c.current_count : c.current_address);
  }
  for (int n = 0; n < 4; ++n)
    if (port == page_ports[n]) return dma.ch[n].page;
  switch (port) {
    case 0x08: {
      const uint8_t status = dma.status;
      dma.status &= 0xF0;  // reading the status clears the terminal-count bits
      return status;
    }
    case 0x0D: return 0x00;  // temporary register: only memory-to-memory transfers fill it
    default: return 0xFF;
  }
}

void port_write(uint16_t port, uint8_t value) {
  std::lock_guard lock(state_mutex);
  if (port < 0x08) {
    channel& c = dma.ch[port >> 1];
    // The chip writes base and current together.
    if (port & 1) {
      write_word_byte(c.base_count, value);
      c.current_count = c.base_count;
    } else {
      write_word_byte(c.base_address, value);
      c.current_address = c.base_address;
    }
    return;
  }
  for (int n = 0; n < 4; ++n)
    if (port == page_ports[n]) {
      dma.ch[n].page = value;
      return;
    }
  switch (port) {
    case 0x08: dma.command = value; break;
    case 0x09: break;  // software request: only memory-to-memory transfers use it
    case 0x0A:         // single mask: bit 2 masks, bits 1..0 the channel
      if (value & 0x04)
        dma.mask |= uint8_t(1 << (value & 0x03));
      else
        dma.mask &= uint8_t(~(1 << (value & 0x03)));
      break;
    case 0x0B: dma.ch[value & 0x03].mode = value; break;
    case 0x0C: dma.flip_flop = false; break;
    case 0x0D: master_clear(); break;
    case 0x0E: dma.mask = 0x00; break;
    case 0x0F: dma.mask = value & 0x0F; break;
    default: break;
  }
}

bool ready_locked(int n, uint8_t type) {
  const uint8_t mode = dma.ch[n].mode;
  return !(dma.command & command_disable) && !(dma.mask & (1 << n)) &&
         (mode & mode_transfer_type) == type && (mode & mode_select) != select_cascade;
}

// Moves up to n bytes between the device and memory as the chip would, one per
// cycle: the address steps inside its page and the count runs down to its
// terminal count, where the transfer ends. The bytes up to the terminal count or
// the page's edge, whichever comes first, lie in a row in memory and move as one
// run (backwards when the address decrements).
template <typename Move>
size_t transfer(int n_channel, uint8_t type, size_t n, Move move) {
  assert(n_channel >= 0 && n_channel < 4);
  std::lock_guard lock(state_mutex);
  if (!ready_locked(n_channel, type)) return 0;
  channel& c = dma.ch[n_channel];
  const uint32_t page_base = uint32_t(c.page & 0x0F) << 16;  // a 1 MiB machine has no A20-A23
  const bool decrement = (c.mode & mode_decrement) != 0;
  size_t moved = 0;
  while (moved < n) {
    const uint32_t to_edge = decrement ? uint32_t(c.current_address) + 1 : 0x10000u - c.current_address;
    const uint32_t to_terminal = uint32_t(c.current_count) + 1;
    const uint32_t run = uint32_t(std::min<size_t>({n - moved, to_edge, to_terminal}));
    uint8_t* first = memory::at(page_base | c.current_address);
    move(decrement ? first - (run - 1) : first, moved, run, decrement);
    moved += run;
    c.current_address = uint16_t(decrement ? c.current_address - run : c.current_address + run);
    c.current_count = uint16_t(c.current_count - run);  // 0 rolls over to FFFFh at the end
    if (run == to_terminal) {  // count + 1 bytes are done
      dma.status |= uint8_t(1 << n_channel);
      if (c.mode & mode_auto_init) {
        c.current_address = c.base_address;
        c.current_count = c.base_count;
      } else {
        dma.mask |= uint8_t(1 << n_channel);
      }
      break;
    }
  }
  return moved;
}

// A run of bytes counted backwards from its last address: byte i of the device's
// side is at memory[run - 1 - i].
void reverse_copy(uint8_t* to, const uint8_t* from, uint32_t run) {
  for (uint32_t i = 0; i < run; ++i) to[i] = from[run - 1 - i];
}

}  // namespace

void init() {
  io::claim(0x00, 0x10, port_read, port_write);
  for (uint16_t port : page_ports) io::claim(port, 1, port_read, port_write);
}

channel_state state(int n) {
  assert(n >= 0 && n < 4);
  std::lock_guard lock(state_mutex);
  const channel& c = dma.ch[n];
  return {c.base_address, c.current_address, c.base_count, c.current_count, c.page, c.mode,
          (dma.mask & (1 << n)) != 0, (dma.status & (1 << n)) != 0};
}

bool ready(int n, bool to_memory) {
  assert(n >= 0 && n < 4);
  std::lock_guard lock(state_mutex);
  return ready_locked(n, to_memory ? type_write : type_read);
}

size_t write_to_memory(int n, const uint8_t* data, size_t count) {
  return transfer(n, type_write, count, [data](uint8_t* memory, size_t done, uint32_t run, bool backwards) {
    if (backwards)
      reverse_copy(memory, data + done, run);
    else
      std::memcpy(memory, data + done, run);
  });
}

size_t read_from_memory(int n, uint8_t* out, size_t count) {
  return transfer(n, type_read, count, [out](uint8_t* memory, size_t done, uint32_t run, bool backwards) {
    if (backwards)
      reverse_copy(out + done, memory, run);
    else
      std::memcpy(out + done, memory, run);
  });
}

uint32_t remaining(int n) {
  assert(n >= 0 && n < 4);
  std::lock_guard lock(state_mutex);
  if (dma.mask & (1 << n)) return 0;
  return uint32_t(dma.ch[n].current_count) + 1;
}

void reset() {
  std::lock_guard lock(state_mutex);
  dma = controller{};
  master_clear();
}

}  // namespace pc::dma_chip
