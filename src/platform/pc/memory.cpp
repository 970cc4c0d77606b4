// SPDX-License-Identifier: MIT
#include "platform/pc/memory.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace pc::memory {
namespace {

constexpr uint16_t segment = 0x2345;

alignas(16) uint8_t ram[size];

// The bump allocator over the data segment.
uint32_t heap_next = 0;
uint32_t heap_end = 0x10000;

// Allocations still allowed before the injected failures begin; -1: no limit.
int allocate_budget = -1;
int heap_budget = -1;

// Takes one from an injection budget; false once it is spent.
bool grant(int& budget) {
  if (budget < 0) return true;
  if (budget == 0) return false;
  --budget;
  return true;
}

uint8_t* segment_base() { return ram + physical(segment, 0); }

}  // namespace

uint8_t* at(uint32_t physical_address) {
  assert(physical_address < size);
  return ram + physical_address;
}

uint16_t data_segment() { return segment; }

void* allocate(uint32_t bytes) {
  if (!grant(allocate_budget)) return nullptr;
  if (bytes > heap_end - heap_next) return nullptr;
  uint8_t* block = segment_base() + heap_next;
  heap_next = (heap_next + bytes + 15) & ~15u;
  if (heap_next > heap_end) heap_next = heap_end;
  return block;
}

uint16_t offset_of(const void* pointer) {
  const auto* byte = static_cast<const uint8_t*>(pointer);
  assert(byte >= segment_base() && byte < segment_base() + 0x10000);
  return uint16_t(byte - segment_base());
}

void set_heap(uint16_t next_offset, uint32_t end_offset) {
  assert(next_offset % 16 == 0);
  assert(end_offset <= 0x10000 && next_offset <= end_offset);
  heap_next = next_offset;
  heap_end = end_offset;
}

void* heap_alloc(size_t bytes) {
  if (!grant(heap_budget)) return nullptr;
  return std::malloc(bytes ? bytes : 1);  // a zero-byte table is still a valid block
}

void heap_free(void* pointer) { std::free(pointer); }

void fail_heap_after(int allocations) { heap_budget = allocations < 0 ? -1 : allocations; }

void fail_allocate_after(int allocations) { allocate_budget = allocations < 0 ? -1 : allocations; }

void reset() {
  std::memset(ram, 0, sizeof ram);
  heap_next = 0;
  heap_end = 0x10000;
  allocate_budget = -1;
  heap_budget = -1;
}

}  // namespace pc::memory
