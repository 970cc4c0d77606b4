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

// A device that has sent nothing yet is silence on the card's clock; one that
// sent and then fell quiet holds the block for a quarter of a second, then is
// silence from there on.
TEST_F(SoundCard, RealTimeLiveInputThatIsSilentLeavesTheConverterAt128) {
  struct silent_case {
    const char* what;
    uint64_t sent;                // samples before it fell quiet
    double not_before_ms, by_ms;  // when the block ends
  };
  const double block_ms = 65 / (1e6 / 22) * 1e3;
  for (const silent_case c : {silent_case{"never sent", 0, block_ms - 0.01, block_ms + 0.01},
                              silent_case{"sent ten, then nothing", 10, 250, 260}}) {
    SCOPED_TRACE(c.what);
    interrupts = 0;
    card_inputs::stream device;
    plug({.fast = false}, device.input());
    command({0x40, 0xEA});
    std::memset(buffer(), 0xEE, 65);
    program_dma(1, segment, buffer_offset, 64);
    record(64);
    const machine::nanoseconds began = machine::now();
    machine::run_due();
    if (c.sent > 0) device.arrive(c.sent);
    machine::advance_to(began + machine::nanoseconds(c.not_before_ms * 1e6));
    EXPECT_EQ(interrupts, 0) << "not before its time";
    machine::advance_to(began + machine::nanoseconds(c.by_ms * 1e6));
    ASSERT_EQ(interrupts, 1) << "the card keeps running";
    card::shutdown();
    for (uint64_t i = 0; i < 65; ++i) ASSERT_EQ(buffer()[i], i < c.sent ? uint8_t(i) : 128) << i;
  }
}

// A handler that starts the next block of 1024 at once, every time, and notes
// what each block's last sample was and when it was heard.
std::atomic<bool> keep_recording{false};
std::vector<std::pair<uint64_t, machine::nanoseconds>> block_ends;
card_inputs::stream* recorded_device = nullptr;
void recording_handler() {
  acknowledging_handler();
  block_ends.emplace_back(recorded_device->consumed.load(), card::last_block_end());
  if (!keep_recording) return;
  program_dma(1, segment, buffer_offset, 1023);
  for (uint8_t b : {0x24, 0xFF, 0x03}) io::out(uint16_t(status_port - 0xE + 0xC), b);
}

// However a device bunches its samples, the card hears them at its rate, never
// before they came: blocks come at the rate's pace from the start, and a card
// that is never idle loses none. A burst that once comes late holds the card
// back, and some seconds later it has caught up again.
TEST_F(SoundCard, RealTimeLiveInputInBurstsFeedsTheCardAtItsRate) {
  struct pattern {
    const char* name;
    double period_ms;  // a burst of what the device heard since the last, this often
    double late_ms;    // one burst, a second in, comes this much later
    double delay_ms;   // the most a sample waits to be heard, at the end
  };
  // A burst no longer than a display frame is heard as soon as it comes; of a
  // longer one, what lies beyond that waits.
  const double frame_ms = 1000.0 / 60;
  for (const pattern p : {pattern{"two seconds at once every two", 2000, 0, 2001 - frame_ms},
                          pattern{"twenty milliseconds at a time", 20, 0, 21 - frame_ms},
                          pattern{"three milliseconds at a time", 2.9, 0, 0.1},
                          pattern{"twenty at a time, one of them 150 late", 20, 150, 21 - frame_ms}}) {
    SCOPED_TRACE(p.name);
    interrupts = 0;
    block_ends.clear();
    card_inputs::stream device;
    recorded_device = &device;
    hook(5, recording_handler);
    plug({.fast = false}, device.input());
    command({0x40, 0xEA});  // 45454 Hz
    const double rate = 1e6 / 22;
    machine::run_due();
    const machine::nanoseconds began = machine::now();
    keep_recording = true;
    program_dma(1, segment, buffer_offset, 1023);
    record(1023);
    // When the device's samples came: those before `total` at `at`.
    std::vector<std::pair<uint64_t, machine::nanoseconds>> came;
    uint64_t delivered = 0;
    int burst = 1;
    auto burst_time = [&](int k) {
      const double late = k == int(1000 / p.period_ms) ? p.late_ms : 0;
      return began + machine::nanoseconds((k * p.period_ms + late) * 1e6);
    };
    int last_second_blocks = 0;
    for (int step = 1; step <= 10'000; ++step) {  // ten seconds, a millisecond at a time
      const machine::nanoseconds t = began + step * ms;
      for (; burst_time(burst) <= t; ++burst) {
        machine::advance_to(burst_time(burst));
        const uint64_t due = uint64_t(double(machine::now() - began) / 1e9 * rate);
        if (due <= delivered) continue;
        device.arrive(due - delivered);
        delivered = due;
        came.emplace_back(delivered, machine::now());
      }
      machine::advance_to(t);
      if (step % 1000 != 0) continue;
      const int in_second = interrupts - last_second_blocks;
      last_second_blocks = interrupts;
      // 44.4 blocks a second.
      if (p.late_ms == 0) {
        EXPECT_NEAR(in_second, rate / 1024, 1.5) << "in second " << step / 1000;
      }
    }
    keep_recording = false;
    card::shutdown();
    EXPECT_EQ(device.flushes, 1);
    EXPECT_GE(interrupts, int(10 * rate / 1024 - p.late_ms / 1e3 * rate / 1024 - 2));
    // Each block's last sample was heard after it came, and, at the end, soon
    // after; from one block to the next, none was dropped.
    uint64_t last = 0;
    for (const auto& [consumed, heard] : block_ends) {
      if (consumed == 0) continue;  // silence: the device had sent nothing yet
      if (last > 0 && p.late_ms == 0) {
        EXPECT_EQ(consumed - last, 1024u) << "dropped between blocks";
      }
      last = consumed;
      const auto arrival = std::lower_bound(came.begin(), came.end(),
                                            std::make_pair(consumed, machine::nanoseconds(0)));
      ASSERT_NE(arrival, came.end());
      EXPECT_GE(heard, arrival->second) << "heard before it came";
      if (heard > began + 9000 * ms) {
        EXPECT_LE(double(heard - arrival->second) / 1e6, p.delay_ms) << "waited long to be heard";
      }
    }
  }
}

// A device that stops sending while the card is idle, and sends again once the
// card records again: the card hears silence meanwhile, and then the device's
// new samples at their pace, not what it would have heard had they come.
TEST_F(SoundCard, RealTimeLiveInputThatStallsWhileTheCardIsIdleIsHeardAgainAtItsPace) {
  card_inputs::stream device;
  recorded_device = &device;
  block_ends.clear();
  hook(5, recording_handler);
  plug({.fast = false}, device.input());
  command({0x40, 0xEA});  // 45454 Hz
  const double rate = 1e6 / 22;
  machine::run_due();
  // Twenty milliseconds a burst, from `from` for `seconds`.
  uint64_t delivered = 0;
  auto play = [&](machine::nanoseconds from, double seconds) {
    const machine::nanoseconds began = machine::now();
    for (int k = 1; k <= int(seconds * 50); ++k) {
      machine::advance_to(began + k * 20 * ms);
      if (machine::now() < from) continue;
      const uint64_t n = uint64_t(0.02 * rate);
      device.arrive(n);
      delivered += n;
    }
  };
  keep_recording = true;
  program_dma(1, segment, buffer_offset, 1023);
  record(1023);
  play(0, 1.0);
  keep_recording = false;  // the block in flight is the last for now
  advance_by(1000 * ms);   // nothing from the device meanwhile
  const int before = interrupts;
  keep_recording = true;
  program_dma(1, segment, buffer_offset, 1023);
  record(1023);
  const machine::nanoseconds again = machine::now();
  play(again + 300 * ms, 1.3);  // silent for 300 ms, then sending
  keep_recording = false;
  card::shutdown();
  EXPECT_NEAR(interrupts - before, 1.3 * rate / 1024, 3) << "blocks at the card's pace throughout";
}

}  // namespace
