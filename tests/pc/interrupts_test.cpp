// SPDX-License-Identifier: MIT
#include "platform/pc/interrupts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/api/dos.h"
#include "platform/pc/io.h"
#include "platform/pc/pic.h"
#include "support/analyser.h"

namespace {

namespace cpu = pc::cpu;
namespace pic = pc::pic;
namespace io = pc::io;
using namespace std::chrono_literals;

// Every wait on another thread gives up after this, so a fault fails the test
// instead of hanging it.
constexpr auto patience = 10s;

// Polls rather than sleeps, so the predicate must be cheap and safe to call repeatedly. It is
// tried before the clock is looked at, so a condition that already holds gives true at once; false
// means the deadline passed.
template <typename Pred>
bool wait_for(Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

std::atomic<int> handled{0};
std::atomic<bool> flag_seen_in_handler{true};

// The shape of the capture handler: note the block, acknowledge the card, end the
// interrupt.
void card_handler() {
  // SetUp leaves this true, so a false seen by a test can only have been stored here, by a handler
  // that ran with the flag clear.
  flag_seen_in_handler = cpu::interrupts_enabled();
  ++handled;
  io::in(0x22E);
  io::out(0x20, 0x20);
}

// A card in fast mode: the block completes inside the write that starts it.
void card_write(uint16_t, uint8_t) { pic::raise(5); }
uint8_t card_acknowledge(uint16_t) { return 0x7F; }

class InterruptFlag : public analyser::PoweredOn {
 protected:
  void SetUp() override {
    PoweredOn::SetUp();
    handled = 0;
    flag_seen_in_handler = true;
    io::claim(0x22C, 1, nullptr, card_write);
    io::claim(0x22E, 1, card_acknowledge, nullptr);
    dos::set_interrupt_vector(0x0D, card_handler);
    io::out(0x21, io::in(0x21) & ~0x20);
  }
};

TEST_F(InterruptFlag, VectorsStartEmptyAndHoldWhatIsSet) {
  EXPECT_EQ(dos::get_interrupt_vector(0x0D), card_handler);
  EXPECT_EQ(dos::get_interrupt_vector(0x0C), nullptr);
  EXPECT_EQ(dos::get_interrupt_vector(0xFF), nullptr);
}

TEST_F(InterruptFlag, AnInterruptWhileDisabledRunsAtEnableOnThatThread) {
  std::thread::id ran_on;
  // A vector holds a plain function pointer, so the lambda can't capture; it reaches the local
  // through this static pointer.
  static std::thread::id* where = nullptr;
  where = &ran_on;
  dos::set_interrupt_vector(0x0D, [] {
    *where = std::this_thread::get_id();
    ++handled;
    io::out(0x20, 0x20);
  });
  dos::disable();
  EXPECT_FALSE(cpu::interrupts_enabled());
  std::thread device([] { pic::raise(5); });
  // Joining first proves that the raise has returned and left only a pending bit, 1 << 5 = 20h.
  device.join();
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(pic::pending(), 0x20);
  dos::enable();
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST_F(InterruptFlag, SaveAndRestoreNest) {
  // Bit 9 (0200h) of the saved flags is the interrupt flag: set in the outer copy, already clear
  // in the inner one.
  const uint16_t outer = dos::save_and_disable();
  const uint16_t inner = dos::save_and_disable();
  EXPECT_TRUE(outer & 0x0200);
  EXPECT_FALSE(inner & 0x0200);
  pic::raise(5);
  // The inner copy holds a clear flag, so restoring it keeps the request waiting. Only the outer
  // restore delivers it.
  dos::restore(inner);
  EXPECT_FALSE(cpu::interrupts_enabled());
  EXPECT_EQ(handled, 0);
  dos::restore(outer);
  EXPECT_TRUE(cpu::interrupts_enabled());
  EXPECT_EQ(handled, 1);
}

TEST_F(InterruptFlag, TheHandlerRunsWithTheFlagClearAndCannotSetTheProgramsFlag) {
  dos::set_interrupt_vector(0x0D, [] {
    flag_seen_in_handler = cpu::interrupts_enabled();
    const uint16_t saved = dos::save_and_disable();
    dos::restore(saved);
    dos::disable();
    ++handled;
    io::out(0x20, 0x20);
  });
  const uint16_t saved = dos::save_and_disable();
  pic::raise(5);
  dos::restore(saved);
  EXPECT_EQ(handled, 1);
  EXPECT_FALSE(flag_seen_in_handler);
  EXPECT_TRUE(cpu::interrupts_enabled());
}

TEST_F(InterruptFlag, AnIrqRaisedInsideAPortWriteIsServedBeforeTheWriteReturns) {
  io::trace_start();
  dos::port_out(0x22C, 0x24);
  io::trace_stop();
  EXPECT_EQ(handled, 1);
  EXPECT_FALSE(flag_seen_in_handler);
  // The write is recorded first, then the handler's acknowledge and end of interrupt, though all
  // three happen inside the one port_out.
  EXPECT_EQ(io::trace(), (std::vector<io::access>{
                             {0x22C, 0x24, true}, {0x22E, 0x7F, false}, {0x20, 0x20, true}}));
  EXPECT_EQ(pic::in_service(), 0x00);

  dos::disable();
  dos::port_out(0x22C, 0x24);
  EXPECT_EQ(handled, 1);
  dos::enable();
  EXPECT_EQ(handled, 2);
}

std::atomic<bool> handler_inside{false};
std::atomic<bool> cli_requested{false};

TEST_F(InterruptFlag, DisableWaitsForAHandlerRunningOnAnotherThread) {
  handler_inside = false;
  cli_requested = false;
  dos::set_interrupt_vector(0x0D, [] {
    handler_inside = true;
    wait_for([] { return cli_requested.load(); });
    std::this_thread::sleep_for(20ms);  // long enough for a disable that does not wait to pass
    handler_inside = false;
    io::out(0x20, 0x20);
  });
  std::thread device([] { pic::raise(5); });
  ASSERT_TRUE(wait_for([] { return handler_inside.load(); }));
  // Must come before the disable: the handler stays inside until it sees this, and the disable
  // waits for the handler.
  cli_requested = true;
  dos::disable();
  EXPECT_FALSE(handler_inside);
  dos::enable();
  device.join();
}

std::atomic<bool> critical{false};
std::atomic<int> violations{0};
std::atomic<int> busy{0};  // work done inside the critical section

void checking_handler() {
  // Finding this set means the handler ran while the program had interrupts disabled.
  if (critical) ++violations;
  ++handled;
  io::in(0x22E);
  io::out(0x20, 0x20);
}

TEST_F(InterruptFlag, ADeviceThreadRaisingWhileTheProgramTogglesTheFlag) {
  constexpr int requests = 3000;
  critical = false;
  violations = 0;
  dos::set_interrupt_vector(0x0D, checking_handler);
  std::atomic<bool> device_done{false};
  // Set on a timeout to end the device's loop, so that device_done still follows and the main loop
  // can finish.
  std::atomic<bool> stalled{false};
  std::thread device([&] {
    // Raise and handler go in lockstep: request 0 waits for a count of 1, request 1 for 2. A line
    // has just one pending bit, so requests raised faster could merge and the final count would
    // fall short.
    for (int i = 0; i < requests && !stalled; ++i) {
      pic::raise(5);
      // The next block starts only after this one was taken, as with the card.
      if (!wait_for([i] { return handled > i; })) stalled = true;
    }
    device_done = true;
  });
  while (!device_done) {
    const uint16_t saved = dos::save_and_disable();
    critical = true;
    for (int k = 0; k < 100; ++k) busy.fetch_add(1, std::memory_order_relaxed);
    // Cleared before the restore, because the restore may run a pending handler on this very
    // thread, which would then count as a violation.
    critical = false;
    dos::restore(saved);
  }
  device.join();
  EXPECT_FALSE(stalled);
  EXPECT_EQ(violations, 0);
  EXPECT_EQ(handled, requests);
  EXPECT_EQ(cpu::interrupts_delivered(), uint64_t(requests));
  EXPECT_EQ(pic::in_service(), 0x00);
  EXPECT_EQ(pic::pending(), 0x00);
}

TEST_F(InterruptFlag, HaltEndsWithAWakeOrAnInterrupt) {
  constexpr uint32_t long_us = 30'000'000;
  cpu::halt(1000);  // nothing comes: the time runs out

  cpu::wake();
  cpu::halt(long_us);  // the wake came first: no sleep
  EXPECT_FALSE(cpu::woken()) << "the halt took it";

  // From another thread, before the halt or during it: either ends it.
  std::atomic<bool> halted{false};
  // Wakes repeatedly until the halt has returned, so it doesn't matter which thread gets going
  // first.
  std::thread key([&] {
    while (!halted) {
      cpu::wake();
      std::this_thread::yield();
    }
  });
  cpu::halt(long_us);
  halted = true;
  key.join();
  // Takes off any leftover wake, which would otherwise end the next halt before the interrupt
  // came.
  cpu::woken();  // a wake that came after it

  std::thread device([] { pic::raise(5); });
  cpu::halt(long_us);
  EXPECT_EQ(handled, 1);
  device.join();
}

}  // namespace
