// The port bus: 16-bit port numbers dispatched to the devices that claim them.
// A port that no device claims reads FFh and ignores writes, as an empty ISA bus.
#pragma once

#include <cstdint>
#include <vector>

namespace pc::io {

using read_handler = uint8_t (*)(uint16_t port);
using write_handler = void (*)(uint16_t port, uint8_t value);

// Claims count ports from first; either handler may be null (that direction then
// behaves as unclaimed). A later claim of the same port replaces the earlier one.
void claim(uint16_t first, uint16_t count, read_handler reader, write_handler writer);
void release(uint16_t first, uint16_t count);

uint8_t in(uint16_t port);
void out(uint16_t port, uint8_t value);

// Every access while tracing is on, in order: for port-sequence tests.
struct access {
  uint16_t port;
  uint8_t value;
  bool write;
  bool operator==(const access&) const = default;
};
void trace_start();
void trace_stop();
const std::vector<access>& trace();

// Releases every port and clears the trace.
void reset();

}  // namespace pc::io
