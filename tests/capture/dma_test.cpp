// SPDX-License-Identifier: MIT
// Programming the first 8237 for one transfer: the port sequence, the refusals
// and their codes, the interrupt state around it, and the message table.
#include "capture/dma.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/api/dos.h"
#include "platform/pc/dma_chip.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/io.h"
#include "support/analyser.h"
#include "support/case_name.h"

namespace {

namespace io = pc::io;
using writes = std::vector<io::access>;

// Builds an expected write. Reads are spelled out in braces with false in the last field, as in
// the dma_read_count test.
io::access w(uint16_t port, uint8_t value) { return {port, value, true}; }

class Dma : public analyser::PoweredOn {
 protected:
  void TearDown() override {
    // A test that leaves between trace_start and trace_stop skips its own stop. After a test that
    // did stop its trace this is a second stop in a row, which has to stay harmless.
    io::trace_stop();
    PoweredOn::TearDown();
  }
};

struct setup_case {
  int16_t direction;
  uint8_t mode;
};
void PrintTo(const setup_case& c, std::ostream* os) {
  *os << "direction " << c.direction << ", mode " << std::hex << std::uppercase
      << int(c.mode) << 'h';
}

class DmaSetupSequence : public Dma, public testing::WithParamInterface<setup_case> {};

TEST_P(DmaSetupSequence, WritesThePortsInOrder) {
  // 2345:1234 is physical 24684h.
  io::trace_start();
  EXPECT_EQ(dma::dma_setup(1, 0x2345, 0x1234, 1024, GetParam().direction), 0);
  io::trace_stop();

  EXPECT_EQ(dma::dma_error, 0);
  ASSERT_EQ(io::trace().size(), 8u);
  // Only the port is compared: the 8237 resets its byte flip-flop on a write to 0Ch whatever the
  // value. It has to come first, or the address and count bytes that follow could land in the
  // wrong halves.
  EXPECT_EQ(io::trace()[0].port, 0x0C);
  EXPECT_TRUE(io::trace()[0].write);
  const writes rest(io::trace().begin() + 1, io::trace().end());
  // Low byte before high byte: address 4684h goes out as 84h, 46h and the count 1024 = 0400h as
  // 00h, 04h, with page 02h between them. The unmasking write to 0Ah is last, so the channel
  // cannot run on half-set registers.
  EXPECT_EQ(rest, (writes{w(0x02, 0x84), w(0x02, 0x46), w(0x83, 0x02), w(0x03, 0x00),
                          w(0x03, 0x04), w(0x0B, GetParam().mode), w(0x0A, 0x01)}));
}

INSTANTIATE_TEST_SUITE_P(Directions, DmaSetupSequence,
                         testing::Values(setup_case{0, 0x45}, setup_case{1, 0x49},
                                         setup_case{-1, 0x49}),
                         support::printed_cases{});

TEST_F(Dma, LeavesTheChannelProgrammedAndUnmasked) {
  ASSERT_EQ(dma::dma_setup(3, 0x2345, 0x1234, 1024, 0), 0);
  const pc::dma_chip::channel_state s = pc::dma_chip::state(3);
  EXPECT_EQ(s.base_address, 0x4684);
  EXPECT_EQ(s.page, 0x02);
  // The length goes into the count register unreduced; the 8237 moves one byte more than its
  // count.
  EXPECT_EQ(s.base_count, 1024);
  EXPECT_EQ(s.mode, 0x47);
  EXPECT_FALSE(s.masked);
  EXPECT_TRUE(pc::dma_chip::ready(3, true));
}

TEST_F(Dma, AnAddressPastTheFirstMegabyteWraps) {
  io::trace_start();
  // FFFF0h + 10h = 100000h, and bit 20 is dropped, which leaves address 0000h in page 0. Entry 0
  // of the trace is the flip-flop write, so address and page are entries 1 to 3.
  EXPECT_EQ(dma::dma_setup(1, 0xFFFF, 0x0010, 16, 0), 0);
  io::trace_stop();
  const writes t = io::trace();
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[1], w(0x02, 0x00));
  EXPECT_EQ(t[2], w(0x02, 0x00));
  EXPECT_EQ(t[3], w(0x83, 0x00));
}

struct refusal_case {
  const char* what;
  int16_t channel;
  uint16_t segment, offset, length;
  uint16_t error;
};
void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.what; }

class DmaSetupRefusal : public Dma, public testing::WithParamInterface<refusal_case> {};

TEST_P(DmaSetupRefusal, WritesNoPortAndKeepsTheInterruptState) {
  const refusal_case& c = GetParam();
  // Both starting states are needed: a routine that simply enabled interrupts on its way out would
  // pass with the first alone.
  for (bool enabled : {true, false}) {
    enabled ? dos::enable() : dos::disable();
    io::trace_start();
    EXPECT_EQ(dma::dma_setup(c.channel, c.segment, c.offset, c.length, 0), -1) << c.what;
    io::trace_stop();
    EXPECT_EQ(dma::dma_error, c.error) << c.what;
    EXPECT_TRUE(io::trace().empty()) << c.what;
    EXPECT_EQ(pc::cpu::interrupts_enabled(), enabled) << c.what;
  }
  dos::enable();
}

// Address F800h: with length + 1 bytes moved, 07FFh ends on the page's last byte.
INSTANTIATE_TEST_SUITE_P(
    Refusals, DmaSetupRefusal,
    testing::Values(refusal_case{"channel 4", 4, 0x2345, 0x1234, 1024, 12},
                    refusal_case{"channel -1 is 65535", -1, 0x2345, 0x1234, 1024, 12},
                    refusal_case{"one byte past the page", 1, 0x2000, 0xF800, 0x0800, 2},
                    refusal_case{"far past the page", 1, 0x2000, 0xFFFF, 0xFFFF, 2}),
    support::named_cases{});

TEST_F(Dma, ALengthThatEndsOnThePagesLastByteFits) {
  EXPECT_EQ(dma::dma_setup(1, 0x2000, 0xF800, 0x07FF, 0), 0);
  EXPECT_EQ(dma::dma_error, 0);
}

TEST_F(Dma, SuccessAfterAFailureClearsTheCode) {
  ASSERT_EQ(dma::dma_setup(4, 0x2345, 0x1234, 1024, 0), -1);
  ASSERT_EQ(dma::dma_error, 12);
  EXPECT_EQ(dma::dma_setup(1, 0x2345, 0x1234, 1024, 0), 0);
  EXPECT_EQ(dma::dma_error, 0);
}

TEST_F(Dma, SetupRestoresTheCallersInterruptState) {
  for (bool enabled : {true, false}) {
    enabled ? dos::enable() : dos::disable();
    ASSERT_EQ(dma::dma_setup(1, 0x2345, 0x1234, 1024, 0), 0);
    EXPECT_EQ(pc::cpu::interrupts_enabled(), enabled);
  }
  dos::enable();
}

TEST_F(Dma, MaskWritesChannelPlusFour) {
  io::trace_start();
  EXPECT_EQ(dma::dma_mask_channel(1), 0);
  EXPECT_EQ(dma::dma_error, 0);
  EXPECT_EQ(dma::dma_mask_channel(7), -1);
  EXPECT_EQ(dma::dma_error, 12);
  io::trace_stop();
  // One trace spans both calls, so the lone 05h (channel 1 plus the mask bit 4) also shows that
  // the refused channel 7 reached no port.
  EXPECT_EQ(io::trace(), (writes{w(0x0A, 0x05)}));
}

TEST_F(Dma, ReadCountTakesLowThenHighByte) {
  // The two bytes of 0305h differ, so swapped reads would show. Setup must come first: it loads
  // the count and leaves the flip-flop at the low byte, on which the reads rely, since they do not
  // write 0Ch themselves.
  ASSERT_EQ(dma::dma_setup(1, 0x2345, 0x1234, 0x0305, 0), 0);
  dma::dma_error = 2;  // a success does not clear the code
  io::trace_start();
  EXPECT_EQ(dma::dma_read_count(1), 0x0305);
  io::trace_stop();
  EXPECT_EQ(dma::dma_error, 2);
  EXPECT_EQ(io::trace(), (writes{{0x03, 0x05, false}, {0x03, 0x03, false}}));

  EXPECT_EQ(dma::dma_read_count(5), -1);
  EXPECT_EQ(dma::dma_error, 12);
}

TEST(DmaMessages, TheTableHoldsEveryCodesText) {
  // The position is the code: entry 2 is the page crossing and entry 12 the bad channel provoked
  // above.
  const std::vector<std::string> expected = {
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
  for (size_t code = 0; code < expected.size(); ++code)
    EXPECT_EQ(dma::dma_error_messages[code], expected[code]) << "code " << code;
}

}  // namespace
