// SPDX-License-Identifier: MIT
#include "platform/pc/memory.h"

#include <gtest/gtest.h>

#include "platform/api/dos.h"

namespace {

namespace memory = pc::memory;

// Resets memory before each test, so a heap position or an injected failure set by one test can't
// reach the next.
class Memory : public ::testing::Test {
 protected:
  void SetUp() override { memory::reset(); }
};

TEST_F(Memory, PhysicalAddressesWrapAtOneMegabyte) {
  // Segment times 16 plus offset: 23450h + 1234h = 24684h. The next sum, FFFF0h + 10h = 100000h,
  // needs a 21st bit, which is dropped.
  EXPECT_EQ(memory::physical(0x2345, 0x1234), 0x24684u);
  EXPECT_EQ(memory::physical(0xFFFF, 0x0010), 0x00000u);
  EXPECT_EQ(memory::physical(0xFFFF, 0xFFFF), 0x0FFEFu);
}

TEST_F(Memory, AllocationsAreParagraphAlignedInTheDataSegment) {
  const uint16_t segment = dos::data_segment();
  auto* a = static_cast<uint8_t*>(dos::allocate(1));
  auto* b = static_cast<uint8_t*>(dos::allocate(17));
  auto* c = static_cast<uint8_t*>(dos::allocate(16));
  ASSERT_TRUE(a && b && c);
  // Sizes round up to whole 16-byte paragraphs: 1 byte takes 16, and 17 bytes take 32.
  EXPECT_EQ(dos::offset_of(b) - dos::offset_of(a), 16);
  EXPECT_EQ(dos::offset_of(c) - dos::offset_of(b), 32);
  for (auto* p : {a, b, c}) {
    EXPECT_EQ(dos::offset_of(p) % 16, 0);
    EXPECT_EQ(p, memory::at(memory::physical(segment, dos::offset_of(p))));
  }
  EXPECT_EQ(dos::offset_of(b + 5), dos::offset_of(b) + 5);
}

TEST_F(Memory, ABlockPlacedAcrossAPageSeesThePhysicalBytesOnBothSides) {
  // Segment 2345h reaches physical 30000h at offset CBB0h.
  ASSERT_EQ(memory::data_segment(), 0x2345);
  memory::set_heap(0xCA00);
  auto* block = static_cast<uint8_t*>(memory::allocate(4096));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(dos::offset_of(block), 0xCA00);
  // CBB0h - CA00h = 1B0h, so the page boundary falls that far into the block.
  EXPECT_EQ(block + 0x1B0, memory::at(0x30000));
  EXPECT_EQ(block + 0x1AF, memory::at(0x2FFFF));
}

TEST_F(Memory, AFullSegmentRefusesWhatDoesNotFit) {
  memory::set_heap(0xFF00);
  // Only 100h bytes remain below 10000h. The refused request must use up none of them, since the
  // next one needs them all.
  EXPECT_EQ(memory::allocate(0x101), nullptr);
  EXPECT_NE(memory::allocate(0x100), nullptr);
  EXPECT_EQ(memory::allocate(1), nullptr);

  memory::set_heap(0x0000, 0x1000);
  EXPECT_EQ(memory::allocate(0x2000), nullptr);
  EXPECT_NE(memory::allocate(0x1000), nullptr);
  // Rounding this size up to a paragraph in 32 bits would wrap to 0, which would seem to fit even
  // a full segment.
  EXPECT_EQ(memory::allocate(0xFFFFFFFFu), nullptr);
}

TEST_F(Memory, InjectedFailuresStartAfterTheGivenCount) {
  memory::fail_allocate_after(2);
  EXPECT_NE(dos::allocate(16), nullptr);
  EXPECT_NE(dos::allocate(16), nullptr);
  EXPECT_EQ(dos::allocate(16), nullptr);
  EXPECT_EQ(dos::allocate(16), nullptr);
  // A negative count turns the injected failures off. The heap functions below have a count of
  // their own.
  memory::fail_allocate_after(-1);
  EXPECT_NE(dos::allocate(16), nullptr);

  memory::fail_heap_after(0);
  EXPECT_EQ(dos::heap_alloc(8), nullptr);
  memory::fail_heap_after(-1);
  void* table = dos::heap_alloc(8);
  EXPECT_NE(table, nullptr);
  dos::heap_free(table);
}

TEST_F(Memory, ResetClearsMemoryAndTheAllocators) {
  memory::set_heap(0x8000);
  auto* p = static_cast<uint8_t*>(memory::allocate(16));
  *p = 0x5A;
  memory::fail_allocate_after(0);
  memory::reset();
  // The old pointer still refers to the same simulated byte, so this shows that reset clears the
  // memory in place.
  EXPECT_EQ(*p, 0);
  // Succeeds only if reset also dropped the injected failure, and offset 0 shows the heap start
  // went back from 8000h.
  auto* q = static_cast<uint8_t*>(memory::allocate(16));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(dos::offset_of(q), 0);
}

}  // namespace
