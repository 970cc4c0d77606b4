// SPDX-License-Identifier: MIT
// The simulated 1 MiB of conventional memory and the program's data segment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::memory {

constexpr uint32_t size = 1u << 20;

// Physical address: segment * 16 + offset, modulo 2^20.
constexpr uint32_t physical(uint16_t segment, uint16_t offset) {
  return ((uint32_t(segment) << 4) + offset) & (size - 1);
}

// The byte at a physical address (below 1 MiB).
uint8_t* at(uint32_t physical_address);

// The real-mode data segment the program runs with: 2345h, so its 64 KiB run from
// physical 23450h to 3344Fh and cross the page boundary at 30000h (offset CBB0h).
uint16_t data_segment();

// Paragraph-aligned allocation inside the data segment; nullptr when it is full.
// Nothing is given back: the program allocates once at start-up.
void* allocate(uint32_t bytes);
// The offset of a pointer into the data segment (one that allocate() returned, or
// a byte inside such a block).
uint16_t offset_of(const void* pointer);

// Tests: where the next allocation starts (a paragraph-aligned offset in the data
// segment) and how far the heap reaches.
void set_heap(uint16_t next_offset, uint32_t end_offset = 0x10000);

// Heap memory outside the data segment. fail_heap_after(n): the (n+1)-th
// heap_alloc from now on fails, and all later ones; -1 turns that off.
void* heap_alloc(size_t bytes);
void heap_free(void* pointer);
void fail_heap_after(int allocations);
// Likewise for allocate().
void fail_allocate_after(int allocations);

// Clears memory and resets both allocators.
void reset();

}  // namespace pc::memory
