// SPDX-License-Identifier: MIT
#include "platform/pc/dma_chip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <numeric>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/pc/io.h"
#include "platform/pc/memory.h"
#include "support/analyser.h"
#include "support/case_name.h"

namespace {

namespace dma = pc::dma_chip;
namespace memory = pc::memory;
using pc::io::in;
using pc::io::out;

// Programs a four-channel DMA controller through its I/O ports as a driver does, then plays the
// device's part by moving bytes, and checks the channel's state and the memory at the edges of the
// transfer. Most tests set a channel up with program() and send bytes from ramp(); the checks for
// untouched memory rely on it reading zero when a test starts. The page registers do not follow
// the channel order: channel 1 has 83h, channel 2 has 81h.
constexpr uint16_t page_port[4] = {0x87, 0x83, 0x81, 0x82};

// The sequence a driver writes for one transfer: flip-flop, address, page, count,
// mode, unmask.
void program(int channel, uint32_t physical, uint16_t count, uint8_t mode) {
  // Resets the flip-flop so that the next byte counts as a low one. Address and count share it,
  // and each pair of writes brings it back to low.
  out(0x0C, 0x00);
  out(uint16_t(2 * channel), uint8_t(physical));
  out(uint16_t(2 * channel), uint8_t(physical >> 8));
  out(page_port[channel], uint8_t(physical >> 16));
  out(uint16_t(2 * channel + 1), uint8_t(count));
  out(uint16_t(2 * channel + 1), uint8_t(count >> 8));
  // The low two bits of the mode select the channel, so they must agree with the channel argument:
  // 45h is for channel 1, 47h for channel 3.
  out(0x0B, mode);
  // With bit 2 clear this write unmasks the channel. It comes last so that no transfer can start
  // on half-written registers.
  out(0x0A, uint8_t(channel));
}

std::vector<uint8_t> ramp(size_t n) {
  std::vector<uint8_t> bytes(n);
  // Starts at 1, so the first bytes differ from zeroed memory; the values wrap, and byte 255 is 0.
  std::iota(bytes.begin(), bytes.end(), uint8_t(1));
  return bytes;
}

class DmaChip : public analyser::PoweredOn {};

TEST_F(DmaChip, TheDriversPortSequenceProgramsTheChannel) {
  // A buffer at 2345:1234 (physical 24684h), channel 1, length 1024, into memory.
  for (auto [port, value] : std::vector<std::pair<uint16_t, uint8_t>>{
           {0x0C, 0x00}, {0x02, 0x84}, {0x02, 0x46}, {0x83, 0x02},
           {0x03, 0x00}, {0x03, 0x04}, {0x0B, 0x45}, {0x0A, 0x01}})
    out(port, value);
  const dma::channel_state s = dma::state(1);
  EXPECT_EQ(s.base_address, 0x4684);
  EXPECT_EQ(s.current_address, 0x4684);
  EXPECT_EQ(s.page, 0x02);
  EXPECT_EQ(s.base_count, 0x0400);
  EXPECT_EQ(s.current_count, 0x0400);
  EXPECT_EQ(s.mode, 0x45);
  EXPECT_FALSE(s.masked);
  EXPECT_TRUE(dma::ready(1, true));
  EXPECT_FALSE(dma::ready(1, false));
  // The count register holds one less than the length: 0400h means 1025 bytes.
  EXPECT_EQ(dma::remaining(1), 1025u);
}

TEST_F(DmaChip, ATransferMovesCountPlusOneBytesAndThenMasksItself) {
  program(1, 0x24684, 1024, 0x45);
  const std::vector<uint8_t> data = ramp(2000);
  EXPECT_EQ(dma::write_to_memory(1, data.data(), 1000), 1000u);
  EXPECT_EQ(dma::remaining(1), 25u);
  EXPECT_FALSE(dma::state(1).terminal_count);
  // Only 25 of the 1000 bytes offered fit, since 1000 of the 1025 have already gone.
  EXPECT_EQ(dma::write_to_memory(1, data.data() + 1000, 1000), 25u);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 1025, memory::at(0x24684)));
  // The next byte of the ramp would be 2, so an overrun by one would show here.
  EXPECT_EQ(*memory::at(0x24684 + 1025), 0);

  const dma::channel_state s = dma::state(1);
  EXPECT_TRUE(s.masked);
  EXPECT_TRUE(s.terminal_count);
  // The count runs through 0 to FFFFh: 1025 steps down from 1024.
  EXPECT_EQ(s.current_count, 0xFFFF);
  EXPECT_EQ(dma::remaining(1), 0u);
  EXPECT_EQ(dma::write_to_memory(1, data.data(), 10), 0u);

  EXPECT_EQ(in(0x08) & 0x0F, 0x02);  // terminal count of channel 1, cleared by the read
  EXPECT_EQ(in(0x08) & 0x0F, 0x00);
}

struct walk_case {
  const char* name;
  uint8_t mode;
  uint16_t address;
  std::vector<uint16_t> visited;  // the addresses within page 3, in order
};

void PrintTo(const walk_case& c, std::ostream* os) { *os << c.name; }

class DmaWalk : public DmaChip, public ::testing::WithParamInterface<walk_case> {};

TEST_P(DmaWalk, TheAddressStaysInsideItsPage) {
  const walk_case& c = GetParam();
  // One less than the number of addresses, as the count register wants it.
  const uint16_t count = uint16_t(c.visited.size() - 1);
  program(1, 0x30000 | c.address, count, c.mode);
  const std::vector<uint8_t> data = ramp(c.visited.size());
  EXPECT_EQ(dma::write_to_memory(1, data.data(), data.size() + 5), data.size());
  for (size_t i = 0; i < c.visited.size(); ++i)
    EXPECT_EQ(*memory::at(0x30000 | c.visited[i]), data[i]) << "byte " << i;
  // A carry out of the 16-bit address would put the fourth incremented byte at 40000h, and a
  // borrow would put the third decremented one at 2FFFFh. The page register must stay as it was.
  EXPECT_EQ(*memory::at(0x40000), 0);
  EXPECT_EQ(*memory::at(0x2FFFF), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, DmaWalk,
    ::testing::Values(
        walk_case{"increment", 0x45, 0xFFFD, {0xFFFD, 0xFFFE, 0xFFFF, 0x0000, 0x0001}},
        walk_case{"decrement", 0x65, 0x0001, {0x0001, 0x0000, 0xFFFF, 0xFFFE}}),
    support::named_cases{});

struct refusal_case {
  const char* name;
  // Runs after program() has left the channel ready, so this step alone, or the direction asked
  // for, must cause the refusal.
  std::function<void()> after_programming;  // channel 1 was set up to write to memory
  bool to_memory;
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

class DmaRefusal : public DmaChip, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(DmaRefusal, NothingMoves) {
  const refusal_case& c = GetParam();
  program(1, 0x24684, 15, 0x45);
  c.after_programming();
  // Nonzero on purpose: a byte that reached memory would show against its 0, and a refused read
  // must leave these 9s alone.
  uint8_t bytes[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(dma::ready(1, c.to_memory));
  if (c.to_memory)
    EXPECT_EQ(dma::write_to_memory(1, bytes, 16), 0u);
  else
    EXPECT_EQ(dma::read_from_memory(1, bytes, 16), 0u);
  EXPECT_EQ(*memory::at(0x24684), 0);
  EXPECT_EQ(bytes[0], 9);
  // A refusal must not use up any of the count, not even after a master clear.
  EXPECT_EQ(dma::state(1).current_count, 15);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DmaRefusal,
    ::testing::Values(refusal_case{"single_mask", [] { out(0x0A, 0x05); }, true},
                      refusal_case{"all_mask", [] { out(0x0F, 0x02); }, true},
                      refusal_case{"master_clear", [] { out(0x0D, 0x00); }, true},
                      refusal_case{"read_transfer", [] { out(0x0B, 0x49); }, true},
                      refusal_case{"verify", [] { out(0x0B, 0x41); }, true},
                      refusal_case{"cascade", [] { out(0x0B, 0xC5); }, true},
                      refusal_case{"controller_disabled", [] { out(0x08, 0x04); }, true},
                      refusal_case{"playback_from_a_write_transfer", [] {}, false},
                      refusal_case{"other_channel_unmasked",
                                   [] {
                                     // Masks channel 1, then unmasks channel 2: the second write
                                     // must not open channel 1 again.
                                     out(0x0A, 0x05);
                                     out(0x0A, 0x02);
                                   },
                                   true}),
    support::named_cases{});

TEST_F(DmaChip, MaskPortsSetAndClearTheMaskBits) {
  auto masks = [] {
    int bits = 0;
    for (int c = 0; c < 4; ++c) bits |= dma::state(c).masked << c;
    return bits;
  };
  EXPECT_EQ(masks(), 0x0F);
  out(0x0E, 0x00);
  EXPECT_EQ(masks(), 0x00);
  // The same value means different things at the two ports. At 0Fh, 05h is a bitmap that masks
  // channels 0 and 2; at 0Ah it is channel 1 with the mask bit set.
  out(0x0F, 0x05);
  EXPECT_EQ(masks(), 0x05);
  out(0x0A, 0x00);  // unmask channel 0
  out(0x0A, 0x05);  // mask channel 1
  EXPECT_EQ(masks(), 0x06);
  out(0x0D, 0x00);
  EXPECT_EQ(masks(), 0x0F);
}

TEST_F(DmaChip, CurrentCountAndAddressReadBackThroughTheFlipFlop) {
  program(3, 0x24684, 1024, 0x47);
  const std::vector<uint8_t> data = ramp(100);
  ASSERT_EQ(dma::write_to_memory(3, data.data(), data.size()), 100u);
  out(0x0C, 0x00);
  // Each read turns the flip-flop, so low and high are read in separate statements; inside one
  // expression their order would not be fixed.
  const uint8_t count_low = in(0x07);
  const uint8_t count_high = in(0x07);
  EXPECT_EQ(count_high << 8 | count_low, 1024 - 100);
  const uint8_t address_low = in(0x06);
  const uint8_t address_high = in(0x06);
  EXPECT_EQ(address_high << 8 | address_low, 0x4684 + 100);

  // A stray byte puts the next pair out of step: 8000h meant, 0080h taken.
  out(0x0C, 0x00);
  // 11h is taken as the low byte and 00h as the high one, so 80h becomes a new low byte under the
  // high 00h.
  out(0x06, 0x11);
  out(0x06, 0x00);
  out(0x06, 0x80);
  EXPECT_EQ(dma::state(3).base_address, 0x0080);
}

TEST_F(DmaChip, AutoInitialisationReloadsTheBaseAndStaysUnmasked) {
  // 55h is 45h with the auto-initialisation bit (10h) added.
  program(1, 0x24684, 3, 0x55);
  const std::vector<uint8_t> data = ramp(8);
  // The call stops at the terminal count, although the channel is already reloaded and could take
  // the other four bytes.
  EXPECT_EQ(dma::write_to_memory(1, data.data(), 8), 4u);
  dma::channel_state s = dma::state(1);
  EXPECT_FALSE(s.masked);
  EXPECT_TRUE(s.terminal_count);
  EXPECT_EQ(s.current_address, 0x4684);
  EXPECT_EQ(s.current_count, 3);
  EXPECT_EQ(dma::write_to_memory(1, data.data() + 4, 4), 4u);
  EXPECT_TRUE(std::equal(data.begin() + 4, data.end(), memory::at(0x24684)));
}

TEST_F(DmaChip, PlaybackReadsCountPlusOneBytesOutOfMemory) {
  const std::vector<uint8_t> data = ramp(32);
  std::copy(data.begin(), data.end(), memory::at(0x51000));
  // 4Ah selects channel 2 and a transfer out of memory; the count of 15 gives 16 bytes.
  program(2, 0x51000, 15, 0x4A);
  uint8_t out_bytes[32] = {};
  EXPECT_EQ(dma::read_from_memory(2, out_bytes, 32), 16u);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 16, out_bytes));
  EXPECT_EQ(out_bytes[16], 0);
  EXPECT_TRUE(dma::state(2).masked);
}

TEST_F(DmaChip, ADeviceThreadWritesWhileTheProgramReprograms) {
  // Every block lands in the same 64 bytes; nothing may reach the bytes around them.
  constexpr uint32_t buffer = 0x24680;
  std::atomic<bool> done{false};
  std::thread device([&] {
    // Four calls of 16 bytes fill one block of 64; after that the channel masks itself and the
    // calls move nothing until it is programmed again.
    const std::vector<uint8_t> data(16, 0xAB);
    while (!done) dma::write_to_memory(1, data.data(), data.size());
  });
  for (int block = 0; block < 2000; ++block) {
    // Without the mask the device thread could transfer while only half of the new address is
    // written, and its bytes would land outside the buffer.
    out(0x0A, 0x05);  // as a driver does: mask, then program
    program(1, buffer, 63, 0x45);
    out(0x0C, 0x00);
    in(0x03);  // the count of a running channel, as the program may read it
    in(0x03);
  }
  done = true;
  // The thread must have ended before memory is checked, so that no write can still be under way.
  device.join();
  EXPECT_EQ(*memory::at(buffer - 1), 0);
  EXPECT_EQ(*memory::at(buffer + 64), 0);
}

}  // namespace
