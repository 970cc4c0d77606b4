// SPDX-License-Identifier: MIT
// The simulated card at its ports: the reset answer, the status bits, the rate of
// the time constant, transfers through the 8237 in both directions, the IRQ and
// its acknowledgement, and in real time, on the machine's clock as the tests move
// it, transfers from generated and live inputs.
#include "platform/pc/sound_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/api/dos.h"
#include "platform/pc/dma_chip.h"
#include "platform/pc/io.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory.h"
#include "support/analyser.h"
#include "support/card_inputs.h"
#include "support/case_name.h"

namespace {

namespace card = pc::sound_card;
namespace io = pc::io;
namespace memory = pc::memory;
namespace machine = pc::machine;

constexpr machine::nanoseconds ms = 1'000'000;

constexpr uint16_t segment = 0x2345;
constexpr uint16_t buffer_offset = 0x1000;

// Channel `channel` of the 8237 set up as a driver sets it up, for one
// single-cycle transfer of length + 1 bytes at segment:offset, into memory or
// (for playback) out of it, and unmasked. The transfer stays inside its page.
void program_dma(int channel, uint16_t seg, uint16_t offset, uint16_t length,
                 bool from_memory = false) {
  static constexpr uint16_t page_ports[4] = {0x87, 0x83, 0x81, 0x82};
  const uint32_t address = memory::physical(seg, offset);
  ASSERT_LT((address & 0xFFFF) + length, 0x10000u) << "the transfer would cross its page";
  const uint16_t flags = dos::save_and_disable();
  io::out(0x0C, 0x00);  // the byte-pointer flip-flop cleared: low bytes first
  io::out(uint16_t(2 * channel), uint8_t(address));
  io::out(uint16_t(2 * channel), uint8_t(address >> 8));
  io::out(page_ports[channel], uint8_t(address >> 16));
  io::out(uint16_t(2 * channel + 1), uint8_t(length));
  io::out(uint16_t(2 * channel + 1), uint8_t(length >> 8));
  io::out(0x0B, uint8_t((from_memory ? 0x48 : 0x44) | channel));  // single, increment
  io::out(0x0A, uint8_t(channel));                                // unmasked
  dos::restore(flags);
}
void mask_dma(int channel) { io::out(0x0A, uint8_t(0x04 | channel)); }

std::atomic<int> interrupts{0};
std::atomic<uint16_t> status_port{0x22E};

void acknowledging_handler() {
  ++interrupts;
  io::in(status_port);
  io::out(0x20, 0x20);
}

// A handler that forgets the card: the PIC is served, the DSP's line stays up.
void forgetful_handler() {
  ++interrupts;
  io::out(0x20, 0x20);
}

class SoundCard : public analyser::PoweredOn {
 protected:
  void SetUp() override {
    PoweredOn::SetUp();
    interrupts = 0;
    status_port = 0x22E;
    hook(5, acknowledging_handler);
  }

  static void hook(int irq, dos::interrupt_handler h) {
    dos::set_interrupt_vector(uint8_t(8 + irq), h);
    io::out(0x21, uint8_t(io::in(0x21) & ~(1 << irq)));
  }

  // In real time the card's work is done as the test moves the machine's time.
  void plug(card::config cfg, const card::input& in) {
    card::init(cfg, in);
    base = cfg.base;
    status_port = uint16_t(base + 0xE);
    reset_dsp();
  }
  void plug(card::config cfg = {.fast = true}) { plug(cfg, source.input()); }

  void reset_dsp() {
    io::out(uint16_t(base + 0x6), 1);
    dos::delay_us(3);
    io::out(uint16_t(base + 0x6), 0);
    for (int poll = 0; poll < 100 && !(io::in(uint16_t(base + 0xE)) & 0x80); ++poll) {
    }
    ASSERT_EQ(io::in(uint16_t(base + 0xA)), 0xAA);
  }

  void command(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) {
      ASSERT_FALSE(io::in(uint16_t(base + 0xC)) & 0x80) << "the DSP is busy";
      io::out(uint16_t(base + 0xC), b);
    }
  }
  void record(uint16_t length) { command({0x24, uint8_t(length), uint8_t(length >> 8)}); }

  static uint8_t* buffer() { return memory::at(memory::physical(segment, buffer_offset)); }

  card_inputs::counting source;
  uint16_t base = 0x220;
};

TEST_F(SoundCard, WithoutACardNothingAnswers) {
  card::init({.present = false}, source.input());
  for (uint16_t port = 0x220; port < 0x230; ++port) EXPECT_EQ(io::in(port), 0xFF) << std::hex << port;
}

TEST_F(SoundCard, ResetAnswersOnceAndTheStatusTellsOfIt) {
  plug();  // polls for the answer and reads it
  EXPECT_FALSE(io::in(0x22E) & 0x80) << "the answer was taken";
  EXPECT_FALSE(io::in(0x22C) & 0x80) << "ready for a command";
  io::out(0x226, 1);
  EXPECT_TRUE(io::in(0x22C) & 0x80) << "busy while held in reset";
  io::out(0x226, 0);
}

TEST_F(SoundCard, TheTimeConstantSetsTheRate) {
  plug();
  ASSERT_EQ(source.rates.size(), 1u) << "the input hears the card's rate from the start";
  EXPECT_DOUBLE_EQ(source.rates[0], 1e6 / (256 - 0xA5));
  command({0x40, 0xEA});
  command({0x40, 0xEA});
  command({0x40, 0x83});
  EXPECT_EQ(source.rates, (std::vector<double>{1e6 / 91, 1e6 / 22, 1e6 / 125}))
      << "told only of changes";
  EXPECT_DOUBLE_EQ(card::rate(), 1e6 / 125);
}

TEST_F(SoundCard, ARecordingMovesLengthPlusOneSamplesAndInterrupts) {
  plug();
  EXPECT_EQ(machine::next_watched(), machine::never) << "fast: nothing is ever in flight";
  std::memset(buffer(), 0xEE, 32);
  program_dma(1, segment, buffer_offset, 15);
  record(15);

  EXPECT_EQ(interrupts, 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(buffer()[i], card_inputs::counting::sample(i)) << i;
  EXPECT_EQ(buffer()[16], 0xEE);
  const pc::dma_chip::channel_state s = pc::dma_chip::state(1);
  EXPECT_TRUE(s.masked);
  EXPECT_TRUE(s.terminal_count);
  EXPECT_DOUBLE_EQ(card::recording_seconds(), 16 / (1e6 / 91)) << "sample time in fast mode";
  EXPECT_EQ(card::last_block_end(), 0) << "the sample clock is no wall time";
}

struct refused_case {
  const char* what;
  uint16_t dma_length;
  bool from_memory;
  bool mask;
  int moved;  // bytes that reach memory
};
void PrintTo(const refused_case& c, std::ostream* os) { *os << c.what; }

class SoundCardRefusal : public SoundCard, public testing::WithParamInterface<refused_case> {};

TEST_P(SoundCardRefusal, ATransferTheChannelDoesNotServeRaisesNoInterrupt) {
  const refused_case& c = GetParam();
  plug();
  std::memset(buffer(), 0xEE, 32);
  program_dma(1, segment, buffer_offset, c.dma_length, c.from_memory);
  if (c.mask) mask_dma(1);
  record(15);

  EXPECT_EQ(interrupts, 0) << c.what;
  const int moved = int(std::find_if(buffer(), buffer() + 32, [](uint8_t b) { return b == 0xEE; }) - buffer());
  EXPECT_EQ(moved, c.moved) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Channels, SoundCardRefusal,
    testing::Values(refused_case{"masked", 15, false, true, 0},
                    refused_case{"programmed for playback", 15, true, false, 0},
                    refused_case{"the controller's count runs out first", 7, false, false, 8}),
    support::named_cases{});

TEST_F(SoundCard, TheLineStaysUpUntilTheStatusIsRead) {
  hook(5, forgetful_handler);
  plug();
  for (int block = 0; block < 2; ++block) {
    program_dma(1, segment, buffer_offset, 7);
    record(7);
  }
  EXPECT_EQ(interrupts, 1) << "no new edge while the first is unacknowledged";
  io::in(0x22E);
  program_dma(1, segment, buffer_offset, 7);
  record(7);
  EXPECT_EQ(interrupts, 2);
}

TEST_F(SoundCard, PlaybackReadsTheBytesAndInterrupts) {
  plug();
  program_dma(1, segment, buffer_offset, 15, true);
  command({0x14, 15, 0});
  EXPECT_EQ(interrupts, 1);
  EXPECT_TRUE(pc::dma_chip::state(1).terminal_count);
  EXPECT_TRUE(source.read_starts.empty()) << "the input is not recorded";
}

TEST_F(SoundCard, AnswersAtItsOwnPortChannelAndLine) {
  hook(7, acknowledging_handler);
  plug({.base = 0x240, .dma = 3, .irq = 7, .fast = true});
  EXPECT_EQ(io::in(0x22E), 0xFF) << "nothing at 220h";
  program_dma(3, segment, buffer_offset, 15);
  record(15);
  EXPECT_EQ(interrupts, 1);
  EXPECT_EQ(buffer()[15], card_inputs::counting::sample(15));
}

// ---- Real time ------------------------------------------------------------------

void advance_by(machine::nanoseconds t) { machine::advance_to(machine::now() + t); }

TEST_F(SoundCard, RealTimeSamplesThatGoByWhileIdleAreLost) {
  plug({.fast = false});
  command({0x40, 0xEA});  // 45454.5 Hz from time 0
  for (int block = 0; block < 2; ++block) {
    if (block > 0) advance_by(5 * ms);
    program_dma(1, segment, buffer_offset, 64);
    record(64);
    advance_by(2 * ms);  // past the 1.43 ms the block lasts
    ASSERT_EQ(interrupts, block + 1) << "block " << block;
  }
  card::shutdown();
  ASSERT_EQ(source.read_starts.size(), 2u);
  EXPECT_EQ(source.read_starts[0], 0u);
  // The second block starts 7 ms after the rate did: sample 318 at 45454.5 Hz.
  EXPECT_EQ(source.read_starts[1], 318u);
}

TEST_F(SoundCard, RealTimeSamplesThatGoByBeforeARateChangeAreLostAsWell) {
  plug({.fast = false});  // 10989 Hz until the time constant changes
  program_dma(1, segment, buffer_offset, 64);
  record(64);
  advance_by(50 * ms);  // the block, then idle at the old rate
  ASSERT_EQ(interrupts, 1);
  command({0x40, 0xEA});
  program_dma(1, segment, buffer_offset, 64);
  record(64);
  advance_by(2 * ms);
  ASSERT_EQ(interrupts, 2);
  card::shutdown();
  ASSERT_EQ(source.read_starts.size(), 2u);
  // 50 ms at 10989 Hz is 549 samples, which the input's timeline went past.
  EXPECT_EQ(source.read_starts[1], 549u);
}

TEST_F(SoundCard, RealTimeATransferEndsAtItsNominalEndAndAnIdleProcessorWatchesForIt) {
  plug({.fast = false});
  command({0x40, 0xEA});
  program_dma(1, segment, buffer_offset, 64);
  record(64);
  const machine::nanoseconds end = machine::nanoseconds(65 / (1e6 / 22) * 1e9);
  EXPECT_EQ(machine::next_watched(), end);
  machine::advance_to(end - 1);
  EXPECT_EQ(interrupts, 0) << "a nanosecond early";
  EXPECT_EQ(card::last_block_end(), 0) << "no block has ended";
  machine::idle(4000);
  EXPECT_EQ(machine::now(), end) << "the halt ends at the block's end";
  EXPECT_EQ(interrupts, 1);
  EXPECT_EQ(machine::next_watched(), machine::never);
  EXPECT_DOUBLE_EQ(card::recording_seconds(), 65 / (1e6 / 22));
  EXPECT_EQ(card::last_block_end(), end) << "its last sample was due at its end";
}

// A host that knows the rate a program meant by a time constant (here the rate
// it set, while that gives tc EAh) has the card sample at it, even where the
// same time constant comes again for another rate of the same step.
double meant_rate = 44100;
double meant_by(uint8_t tc) { return tc == 0xEA ? meant_rate : 1e6 / (256 - tc); }

TEST_F(SoundCard, AHostMayHaveTheTimeConstantStandForTheRateMeant) {
  meant_rate = 44100;
  plug({.fast = false, .rate_of_time_constant = meant_by});
  command({0x40, 0xEA});
  EXPECT_DOUBLE_EQ(card::rate(), 44100);
  program_dma(1, segment, buffer_offset, 64);
  record(64);
  EXPECT_EQ(machine::next_watched(), machine::nanoseconds(65 / 44100.0 * 1e9)) << "its nominal end";
  advance_by(2 * ms);
  ASSERT_EQ(interrupts, 1);
  meant_rate = 44000;
  command({0x40, 0xEA});
  command({0x40, 0xEA});
  command({0x40, 0x83});
  card::shutdown();
  EXPECT_EQ(source.rates, (std::vector<double>{1e6 / 91, 44100, 44000, 8000}));
  EXPECT_DOUBLE_EQ(card::rate(), 44100) << "the rate of the last recording";
}

TEST_F(SoundCard, RealTimeAResetEndsTheTransferInFlight) {
  plug({.fast = false});
  EXPECT_EQ(machine::next_watched(), machine::never) << "nothing in flight";
  command({0x40, 0x00});  // 3906.25 Hz: 65536 samples take 16.8 s
  program_dma(1, 0x3000, 0x0000, 0xFFFF);  // a whole page
  record(0xFFFF);
  EXPECT_EQ(machine::next_watched(), machine::nanoseconds(65536) * 256'000);
  advance_by(1000 * ms);
  reset_dsp();
  EXPECT_EQ(machine::next_watched(), machine::never) << "a reset ends the transfer";
  advance_by(20'000 * ms);
  EXPECT_EQ(interrupts, 0);
  EXPECT_DOUBLE_EQ(card::recording_seconds(), 1.0) << "it was in flight for a second";
}

TEST_F(SoundCard, RealTimeLiveInputIsFlushedThenTaken) {
  card_inputs::live device;
  device.arriving = 1000;
  device.level = 0x33;
  plug({.fast = false}, device.input());
  program_dma(1, segment, buffer_offset, 64);
  record(64);
  EXPECT_EQ(machine::next_watched(), machine::never) << "a live block ends when its samples come";
  machine::run_due();
  ASSERT_EQ(interrupts, 1) << "its samples were there at once";
  card::shutdown();
  EXPECT_EQ(device.flushes, 1) << "what came before the transfer started is dropped";
  EXPECT_TRUE(std::all_of(buffer(), buffer() + 65, [](uint8_t b) { return b == 0x33; }));
}

// The next block is started from the handler, as soon as the last one is in: the
// card is idle for microseconds.
std::atomic<bool> restart_in_handler{false};
void restarting_handler() {
  acknowledging_handler();
  if (!restart_in_handler.exchange(false)) return;
  program_dma(1, segment, buffer_offset, 64);
  for (uint8_t b : {0x24, 64, 0}) io::out(uint16_t(status_port - 0xE + 0xC), b);
}

TEST_F(SoundCard, RealTimeLiveInputGoesOnWhereTheLastTransferEndedAndReachesMemoryAsItComes) {
  card_inputs::stream device;
  device.arrive(500);  // before the first transfer: dropped
  hook(5, restarting_handler);
  plug({.fast = false}, device.input());
  command({0x40, 0xEA});
  program_dma(1, segment, buffer_offset, 64);
  restart_in_handler = true;
  record(64);
  machine::run_due();
  ASSERT_EQ(device.flushes, 1);
  // A burst of 100 comes late: the first block takes 65, the next the other 35 at
  // once, as the card was idle for no time at all.
  device.arrive(100);
  machine::advance_to(machine::now());
  ASSERT_EQ(interrupts, 1);
  ASSERT_EQ(device.consumed, 600u);
  EXPECT_EQ(device.flushes, 1);
  for (int i = 0; i < 35; ++i) ASSERT_EQ(buffer()[i], uint8_t(565 + i)) << "in memory before the block ends";
  advance_by(5 * ms);  // past the 1.43 ms the block lasts
  EXPECT_EQ(interrupts, 1) << "the block waits for its samples";
  device.arrive(100);
  const machine::nanoseconds last_came = machine::now();
  advance_by(1 * ms);
  ASSERT_EQ(interrupts, 2);
  EXPECT_EQ(card::last_block_end(), last_came) << "its last samples came then, past its nominal end";
  card::shutdown();
  for (int i = 0; i < 65; ++i) ASSERT_EQ(buffer()[i], uint8_t(565 + i)) << i;
  EXPECT_GT(card::input_wait_seconds(), 0.003) << "the block waited for its last samples";
}

TEST_F(SoundCard, RealTimeLiveInputThatFallsSilentLeavesTheConverterAt128) {
  card_inputs::live device;  // nothing ever arrives
  plug({.fast = false}, device.input());
  program_dma(1, segment, buffer_offset, 64);
  record(64);
  advance_by(240 * ms);
  EXPECT_EQ(interrupts, 0) << "a quarter of a second of nothing first";
  advance_by(20 * ms);
  ASSERT_EQ(interrupts, 1) << "the card keeps running";
  card::shutdown();
  EXPECT_TRUE(std::all_of(buffer(), buffer() + 65, [](uint8_t b) { return b == 128; }));
}

}  // namespace
