// SPDX-License-Identifier: MIT
// The port bus: 16-bit port numbers dispatched to the devices that claim them.
// A port that no device claims reads FFh and ignores writes, as an empty ISA bus.
//
// Devices claim their ports while the machine is set up; after that the table is
// only read, so in() and out() may be called from the program's thread and from a
// device's thread at the same time.
#pragma once

#include <cstdint>
#include <vector>

namespace pc::io {

using read_handler = uint8_t (*)(uint16_t port);
using write_handler = void (*)(uint16_t port, uint8_t value);

// Claims count ports from first; either handler may be null (that direction then
// behaves as unclaimed). A later claim of the same port replaces the earlier one.
// The range must not run past port FFFFh.
void claim(uint16_t first, uint16_t count, read_handler reader, write_handler writer);
void release(uint16_t first, uint16_t count);

uint8_t in(uint16_t port);
void out(uint16_t port, uint8_t value);

// Every access while tracing is on, in order: for port-sequence tests.
// trace_start() forgets what an earlier trace held. A write is recorded before the
// device sees it, so accesses made by an interrupt handler that the write set off
// follow it in the trace. Read the trace only while no other thread touches ports.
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
