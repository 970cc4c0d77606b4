// SPDX-License-Identifier: MIT
#include "platform/pc/pic.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <ostream>
#include <vector>

#include "platform/pc/interrupts.h"
#include "platform/pc/io.h"
#include "support/analyser.h"
#include "support/case_name.h"

namespace {

namespace pic = pc::pic;
namespace cpu = pc::cpu;
using pc::io::in;
using pc::io::out;

std::vector<int> taken;  // the IRQs whose handlers ran, in order
// While this is false, a handler leaves its IRQ in service, so a test can look at that state and
// send the end of interrupt itself.
bool send_eoi = true;

template <int Irq>
void handler() {
  // Recorded before the end of interrupt, because that write can deliver a waiting request at
  // once, and its handler would then be noted first.
  taken.push_back(Irq);
  if (send_eoi) out(0x20, 0x20);
}

class Pic : public analyser::PoweredOn {
 protected:
  void SetUp() override {
    PoweredOn::SetUp();
    taken.clear();
    send_eoi = true;
    install<0>(0x08);
  }

  template <int Irq>
  static void install(uint8_t base) {
    cpu::set_vector(uint8_t(base + Irq), handler<Irq>);
    // The recursion stops at IRQ 7, so base 0x08 fills vectors 0x08 to 0x0F and IRQ 5 lands on
    // 0x0D. It has to be `if constexpr`: a plain `if` would go on instantiating without end.
    if constexpr (Irq < 7) install<Irq + 1>(base);
  }
};

TEST_F(Pic, MaskRegisterStartsAsTheBiosLeftItAndReadsBack) {
  EXPECT_EQ(in(0x21), 0xB8);
  out(0x21, 0x5A);
  EXPECT_EQ(in(0x21), 0x5A);
  EXPECT_EQ(pic::mask(), 0x5A);
}

TEST_F(Pic, AMaskedRequestWaitsUntilItsLineIsUnmasked) {
  // The starting mask 0xB8 has bit 5 set, so the request is only latched.
  pic::raise(5);
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(pic::pending(), 0x20);
  // Clearing bit 5 turns 0xB8 into 0x98, and the write itself delivers the latched request.
  out(0x21, in(0x21) & ~0x20);
  EXPECT_EQ(taken, (std::vector<int>{5}));
  EXPECT_EQ(pic::pending(), 0x00);
  EXPECT_EQ(pic::in_service(), 0x00);
  EXPECT_EQ(cpu::interrupts_delivered(), 1u);
}

TEST_F(Pic, AnIrqInServiceIsNotDeliveredAgainUntilItsEndOfInterrupt) {
  send_eoi = false;
  out(0x21, 0xDF);
  pic::raise(5);
  EXPECT_EQ(pic::in_service(), 0x20);
  pic::raise(5);
  EXPECT_EQ(taken, (std::vector<int>{5}));
  EXPECT_EQ(pic::pending(), 0x20);
  out(0x20, 0x20);
  EXPECT_EQ(taken, (std::vector<int>{5, 5}));
  EXPECT_EQ(pic::pending(), 0x00);
  // The second run sent no end of interrupt either, so bit 5 is set again.
  EXPECT_EQ(pic::in_service(), 0x20);
}

TEST_F(Pic, PriorityDecidesTheOrderAndTheEndOfInterruptClearsTheHighest) {
  out(0x21, 0x00);
  // With interrupts off both requests are latched before either is delivered, so priority, not the
  // order of raising, picks IRQ 3.
  cpu::cli();
  pic::raise(5);
  pic::raise(3);
  EXPECT_TRUE(taken.empty());
  cpu::sti();
  EXPECT_EQ(taken, (std::vector<int>{3, 5}));

  taken.clear();
  send_eoi = false;
  pic::raise(3);
  pic::raise(5);  // held back by IRQ 3 in service
  pic::raise(1);  // higher: goes ahead
  EXPECT_EQ(taken, (std::vector<int>{3, 1}));
  // Bits 3 and 1 together: 0x08 | 0x02.
  EXPECT_EQ(pic::in_service(), 0x0A);
  out(0x20, 0x20);  // ends IRQ 1; IRQ 3 still holds back 5
  EXPECT_EQ(pic::in_service(), 0x08);
  EXPECT_EQ(taken, (std::vector<int>{3, 1}));
  out(0x20, 0x20);
  EXPECT_EQ(taken, (std::vector<int>{3, 1, 5}));
}

TEST_F(Pic, ANullVectorLeavesItsIrqInService) {
  cpu::set_vector(0x0D, nullptr);
  out(0x21, 0xDF);
  pic::raise(5);
  // A null vector still counts as a delivery, but no handler runs to end it, so the second request
  // below is held back.
  EXPECT_EQ(cpu::interrupts_delivered(), 1u);
  EXPECT_EQ(pic::in_service(), 0x20);
  pic::raise(5);
  EXPECT_EQ(cpu::interrupts_delivered(), 1u);
}

TEST_F(Pic, AcknowledgeMarksTheRequestInService) {
  out(0x21, 0xDF);
  cpu::cli();
  pic::raise(5);
  EXPECT_EQ(pic::acknowledge(), 0x0D);
  EXPECT_EQ(pic::pending(), 0x00);
  EXPECT_EQ(pic::in_service(), 0x20);
  EXPECT_EQ(pic::acknowledge(), -1);
  // Nothing is left to deliver, as acknowledge() already took the request out of the pending ones.
  cpu::sti();
  EXPECT_TRUE(taken.empty());
}

TEST_F(Pic, Ocw3ChoosesWhetherPort20ReadsRequestsOrInService) {
  send_eoi = false;
  out(0x21, 0x00);
  pic::raise(3);
  pic::raise(5);
  EXPECT_EQ(in(0x20), 0x20);
  out(0x20, 0x0B);
  EXPECT_EQ(in(0x20), 0x08);
  out(0x20, 0x0A);
  EXPECT_EQ(in(0x20), 0x20);
}

struct init_case {
  const char* name;
  std::vector<uint8_t> words;  // ICW1 to port 20h, the rest to 21h
};

void PrintTo(const init_case& c, std::ostream* os) {
  *os << c.name << ":" << std::hex << std::uppercase << std::setfill('0');
  // The width lasts for one output only, so it is set for each word; the cast prints a number
  // instead of a character.
  for (uint8_t w : c.words) *os << ' ' << std::setw(2) << int(w) << 'h';
}

class PicInit : public Pic, public ::testing::WithParamInterface<init_case> {};

TEST_P(PicInit, TheWordsAreTakenInTheirOrderAndIcw2MovesTheVectors) {
  const auto& words = GetParam().words;
  out(0x20, words[0]);
  for (size_t i = 1; i < words.size(); ++i) out(0x21, words[i]);
  EXPECT_EQ(in(0x21), 0x00);  // initialisation clears the mask
  out(0x21, 0xDF);            // the next write is the mask again
  EXPECT_EQ(in(0x21), 0xDF);
  install<0>(0x50);
  pic::raise(5);
  EXPECT_EQ(taken, (std::vector<int>{5}));
  cpu::set_vector(0x55, nullptr);
  cpu::set_vector(0x0D, nullptr);
}

// Bit 0 of ICW1 announces an ICW4 and bit 1 leaves out ICW3, so 0x11 is followed by three words,
// 0x13 by two and 0x12 by one.
INSTANTIATE_TEST_SUITE_P(Sequences, PicInit,
                         ::testing::Values(init_case{"cascade_icw4", {0x11, 0x50, 0x04, 0x01}},
                                           init_case{"single_icw4", {0x13, 0x50, 0x01}},
                                           init_case{"single", {0x12, 0x50}}),
                         support::named_cases{});

}  // namespace
