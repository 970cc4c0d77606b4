// SPDX-License-Identifier: MIT
#include "platform/pc/io.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/machine.h"

namespace {

namespace io = pc::io;

std::vector<io::access> seen;  // what the test device was told

uint8_t echo_low_byte(uint16_t port) { return uint8_t(port); }
uint8_t answer_42(uint16_t) { return 0x42; }
void remember(uint16_t port, uint8_t value) { seen.push_back({port, value, true}); }
// A device whose write makes it look at another of its ports, as an interrupt
// handler set off by the write would.
void write_then_read(uint16_t, uint8_t) { io::in(0x301); }

class PortBus : public ::testing::Test {
 protected:
  void SetUp() override {
    io::reset();
    seen.clear();
  }
};

TEST_F(PortBus, AnEmptyBusReadsFFAndIgnoresWrites) {
  for (uint16_t port : {0x0000, 0x0220, 0x0388, 0xFFFF}) {
    io::out(port, 0x12);
    EXPECT_EQ(io::in(port), 0xFF) << std::hex << port;
  }
}

TEST_F(PortBus, ClaimsDispatchEveryPortOfTheRangeAndCanBeReplaced) {
  io::claim(0x220, 16, echo_low_byte, remember);
  EXPECT_EQ(io::in(0x220), 0x20);
  EXPECT_EQ(io::in(0x22F), 0x2F);
  EXPECT_EQ(io::in(0x230), 0xFF);
  EXPECT_EQ(io::in(0x21F), 0xFF);
  io::out(0x22C, 0xD1);
  EXPECT_EQ(seen, (std::vector<io::access>{{0x22C, 0xD1, true}}));

  io::claim(0x22A, 1, answer_42, nullptr);  // a later claim replaces, write side too
  EXPECT_EQ(io::in(0x22A), 0x42);
  io::out(0x22A, 1);
  EXPECT_EQ(seen.size(), 1u);

  io::release(0x220, 16);
  EXPECT_EQ(io::in(0x220), 0xFF);
  EXPECT_EQ(io::in(0x22A), 0xFF);
}

TEST_F(PortBus, TraceRecordsAccessesInOrderWithWritesBeforeTheirEffects) {
  io::claim(0x300, 1, nullptr, write_then_read);
  io::claim(0x301, 1, answer_42, nullptr);
  io::in(0x10);
  io::trace_start();
  io::out(0x300, 0x24);
  io::in(0x3DA);
  io::trace_stop();
  io::out(0x300, 0x25);
  EXPECT_EQ(io::trace(), (std::vector<io::access>{
                             {0x300, 0x24, true}, {0x301, 0x42, false}, {0x3DA, 0xFF, false}}));
  io::trace_start();
  EXPECT_TRUE(io::trace().empty());
}

TEST(PowerOn, ClaimsThePortsOfEveryDeviceButTheCard) {
  pc::machine::power_on();
  EXPECT_EQ(io::in(0x21), 0xB8);  // the BIOS's interrupt mask
  io::out(0x3C4, 0x02);
  EXPECT_EQ(io::in(0x3C5), 0x0F);  // Map Mask: all planes
  io::out(0x3CE, 0x08);
  EXPECT_EQ(io::in(0x3CF), 0xFF);  // Bit Mask
  io::out(0x83, 0x07);
  EXPECT_EQ(io::in(0x83), 0x07);  // channel 1's page register
  EXPECT_EQ(io::in(0x22A), 0xFF);  // no card until it is plugged in
  EXPECT_EQ(io::in(0x80), 0xFF);
}

}  // namespace
