// SPDX-License-Identifier: MIT
#include "platform/pc/io.h"

#include <atomic>
#include <cassert>
#include <mutex>

namespace pc::io {
namespace {

// One entry per port. The handlers are atomic only so that a claim made while a
// device thread is already reading the table is not a data race; on x86 the loads
// are plain moves.
struct port_entry {
  std::atomic<read_handler> reader{nullptr};
  std::atomic<write_handler> writer{nullptr};
};
port_entry ports[0x10000];

std::atomic<bool> tracing{false};
std::mutex trace_mutex;
std::vector<access> recorded;

void record(uint16_t port, uint8_t value, bool write) {
  std::lock_guard lock(trace_mutex);
  recorded.push_back({port, value, write});
}

}  // namespace

void claim(uint16_t first, uint16_t count, read_handler reader, write_handler writer) {
  assert(uint32_t(first) + count <= 0x10000);
  for (uint32_t p = first; p < uint32_t(first) + count; ++p) {
    ports[p].reader.store(reader, std::memory_order_release);
    ports[p].writer.store(writer, std::memory_order_release);
  }
}

void release(uint16_t first, uint16_t count) { claim(first, count, nullptr, nullptr); }

uint8_t in(uint16_t port) {
  read_handler reader = ports[port].reader.load(std::memory_order_acquire);
  uint8_t value = reader ? reader(port) : 0xFF;  // nothing drives the bus: it floats high
  if (tracing.load(std::memory_order_relaxed)) record(port, value, false);
  return value;
}

void out(uint16_t port, uint8_t value) {
  if (tracing.load(std::memory_order_relaxed)) record(port, value, true);
  write_handler writer = ports[port].writer.load(std::memory_order_acquire);
  if (writer) writer(port, value);
}

void trace_start() {
  std::lock_guard lock(trace_mutex);
  recorded.clear();
  tracing.store(true, std::memory_order_relaxed);
}

void trace_stop() { tracing.store(false, std::memory_order_relaxed); }

const std::vector<access>& trace() { return recorded; }

void reset() {
  trace_stop();
  for (port_entry& entry : ports) {
    entry.reader.store(nullptr, std::memory_order_release);
    entry.writer.store(nullptr, std::memory_order_release);
  }
  std::lock_guard lock(trace_mutex);
  recorded.clear();
}

}  // namespace pc::io
