// SPDX-License-Identifier: MIT
// The capture driver against the simulated PC: buffers and their pages, the
// handler's installation and removal, the failures and their reports, and the
// block protocol through the real card, DMA controller and PIC.
#include "capture/capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capture/dma.h"
#include "capture/sb_dsp.h"
#include "dsp/fft.h"
#include "dsp/window.h"
#include "platform/api/dos.h"
#include "platform/host/linux/process/card_thread.h"
#include "platform/pc/dma_chip.h"
#include "platform/pc/io.h"
#include "platform/pc/memory.h"
#include "platform/pc/pic.h"
#include "platform/pc/sound_card.h"
#include "render/renderer.h"
#include "settings/run_state.h"
#include "settings/settings.h"
#include "support/analyser.h"
#include "support/card_inputs.h"
#include "support/case_name.h"
#include "support/eventually.h"

namespace {

namespace card = pc::sound_card;
namespace memory = pc::memory;
using namespace std::chrono_literals;

constexpr uint16_t segment = 0x2345;
constexpr uint8_t power_on_mask = 0xB8;

uint8_t* segment_base() { return memory::at(memory::physical(segment, 0)); }
uint32_t physical_of(const void* p) { return memory::physical(segment, dos::offset_of(p)); }

// What was in the vector before capture started.
void earlier_handler() {}

// In a death test's child: console text goes to standard error, where the test
// looks for it, and the exit adds what became of vector 0Dh and IRQ 5.
void report_exit_state() {
  const dos::interrupt_handler h = dos::get_interrupt_vector(0x0D);
  std::fprintf(stderr, "vector 0Dh: %s, IRQ 5 %s\n",
               h == capture::capture_interrupt ? "capture handler"
               : h == earlier_handler          ? "earlier handler"
                                               : "other",
               (pc::pic::mask() & 0x20) ? "masked" : "unmasked");
}

void watch_exit() {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  std::atexit(report_exit_state);
}

class Capture : public analyser::PoweredOn {
 protected:
  void SetUp() override {
    PoweredOn::SetUp();
    dos::set_interrupt_vector(0x0D, earlier_handler);
  }
  void TearDown() override {
    capture::stop_capture();
    pc::io::trace_stop();
    PoweredOn::TearDown();
  }

  void plug_card(card::config cfg = {.fast = true}) {
    card::init(cfg, source.input());
    if (!cfg.fast) host::card_thread::start();  // the card's work in real time
  }

  void start(int16_t length = 1024) {
    core::settings.fft_length = length;
    plug_card();
    capture::allocate_buffers(2048);
    capture::start_capture();
  }

  // The main loop's side of a block: read it, hand the buffer back, start the
  // next block into the other buffer.
  std::vector<uint8_t> take_block() {
    int16_t& process = capture::process_buffer_index;
    int16_t& restart = capture::restart_buffer_index;
    EXPECT_EQ(capture::ready_flag[process].load(std::memory_order_acquire), 1);
    const uint8_t* block = capture::capture_buffer[process];
    std::vector<uint8_t> samples(block, block + core::settings.fft_length);
    capture::ready_flag[process].store(0, std::memory_order_release);
    process = int16_t(1 - process);
    capture::start_block(capture::capture_buffer[restart]);
    restart = int16_t(1 - restart);
    return samples;
  }

  static std::vector<uint8_t> counted(uint64_t first, size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = card_inputs::counting::sample(first + i);
    return v;
  }

  card_inputs::counting source;
};

using CaptureDeathTest = Capture;

// Each transfer into a capture buffer (count + 1 bytes) stays in one page and
// overlaps neither the other transfer nor the areas of the other modules.
testing::AssertionResult areas_apart(int16_t count) {
  struct area {
    const char* name;
    uint32_t start, bytes;
  };
  const area areas[] = {
      {"capture_buffer[0]", physical_of(capture::capture_buffer[0]), uint32_t(count) + 1},
      {"capture_buffer[1]", physical_of(capture::capture_buffer[1]), uint32_t(count) + 1},
      {"fft_data", physical_of(fft::fft_data), 2u * count},
      {"window_table", physical_of(windowing::window_table), 2u * count},
      {"decay_power", physical_of(renderer::decay_power), 4u * (count / 2)},
  };
  for (int i = 0; i < 2; ++i)
    if (areas[i].start >> 16 != (areas[i].start + count) >> 16)
      return testing::AssertionFailure() << areas[i].name << " crosses a page";
  for (const area& a : areas)
    for (const area& b : areas)
      if (&a != &b && a.start < b.start + b.bytes && b.start < a.start + a.bytes)
        return testing::AssertionFailure() << a.name << " overlaps " << b.name;
  return testing::AssertionSuccess();
}

// ---- Buffers ------------------------------------------------------------------

struct align_case {
  uint16_t offset, expected;
};
void PrintTo(const align_case& c, std::ostream* os) {
  *os << std::hex << std::uppercase << std::setfill('0') << "block at " << std::setw(4) << c.offset
      << "h, aligned " << std::setw(4) << c.expected << "h";
}

class AlignToDmaPage : public testing::TestWithParam<align_case> {};

// Segment 2345h reaches the page boundary at physical 30000h, offset CBB0h.
TEST_P(AlignToDmaPage, MovesOnlyABlockThatWouldCrossItsPage) {
  EXPECT_EQ(capture::align_to_dma_page(segment, GetParam().offset, 2048), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Figures, AlignToDmaPage,
                         testing::Values(align_case{0xC000, 0xC000},  // low FC50h after the block
                                         align_case{0xCA00, 0xCBB0},  // would end past 10000h
                                         align_case{0xC3B0, 0xC3B0},  // ends exactly at the page end
                                         align_case{0xC3B1, 0xCBB0}),
                         support::printed_cases{});

TEST_F(Capture, StartUpsAllocationsGiveEveryoneTheirAreas) {
  std::memset(segment_base(), 0xEE, 0x10000);
  std::fill(std::begin(renderer::column_height), std::end(renderer::column_height), int16_t(0));

  analyser::allocate_buffers(2048);

  for (int i = 0; i < 2; ++i) {
    const uint8_t* buffer = capture::capture_buffer[i];
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(std::all_of(buffer, buffer + 2048, [](uint8_t b) { return b == 0; })) << "buffer " << i;
    EXPECT_EQ(capture::ready_flag[i].load(), 0);
  }
  ASSERT_NE(fft::fft_data, nullptr);
  ASSERT_NE(windowing::window_table, nullptr);
  ASSERT_NE(renderer::decay_power, nullptr);
  EXPECT_TRUE(areas_apart(2048));

  EXPECT_TRUE(std::all_of(renderer::decay_power, renderer::decay_power + 1024,
                          [](int32_t p) { return p == 0; }));
  EXPECT_TRUE(std::all_of(std::begin(renderer::column_height), std::end(renderer::column_height),
                          [](int16_t h) { return h == 380; }));
}

struct placement_case {
  const char* what;
  uint16_t heap_offset;  // where the first area is allocated; the second follows 810h later
};
void PrintTo(const placement_case& c, std::ostream* os) { *os << c.what; }

class CapturePlacement : public Capture, public testing::WithParamInterface<placement_case> {};

// Wherever memory puts the areas, a block of the length they were allocated for
// and its extra byte land in one page and inside their own area: nothing else in
// the segment changes. (Areas for 1024 samples, so that the other areas still fit
// in the segment above the page boundary.)
TEST_P(CapturePlacement, BlocksStayInsideTheirAreas) {
  memory::set_heap(GetParam().heap_offset);
  std::memset(segment_base(), 0xEE, 0x10000);
  core::settings.fft_length = 1024;
  plug_card();
  analyser::allocate_buffers(1024);
  ASSERT_TRUE(areas_apart(1024)) << GetParam().what;
  const std::vector<uint8_t> before(segment_base(), segment_base() + 0x10000);

  // Only the transfers into the first `blocks` buffers have written anything.
  const auto only_transfers_written = [&](int blocks) {
    for (uint32_t offset = 0; offset < 0x10000; ++offset) {
      const uint8_t* byte = segment_base() + offset;
      bool written = false;
      for (int i = 0; i < blocks; ++i)
        written |= byte >= capture::capture_buffer[i] && byte < capture::capture_buffer[i] + 1025;
      if (!written && *byte != before[offset]) return testing::AssertionFailure() << "offset " << std::hex << offset;
    }
    return testing::AssertionSuccess();
  };

  capture::start_capture();
  EXPECT_TRUE(only_transfers_written(1)) << GetParam().what;
  EXPECT_EQ(take_block(), counted(0, 1024)) << GetParam().what;
  EXPECT_TRUE(only_transfers_written(2)) << GetParam().what;
  EXPECT_EQ(take_block(), counted(1025, 1024)) << GetParam().what;
}

// The first area's physical address is 23450h + offset; its low 16 bits decide.
INSTANTIATE_TEST_SUITE_P(
    Pages, CapturePlacement,
    testing::Values(
        placement_case{"first area at low FBF0h: the transfer ends on the page's last byte", 0xC7A0},
        placement_case{"first area at low FC00h: only the extra byte would cross", 0xC7B0},
        placement_case{"first area at low FC10h", 0xC7C0},
        placement_case{"first area at low FFF0h", 0xCBA0},
        placement_case{"second area at low FC00h", 0xBFA0},
        placement_case{"both areas in the page above", 0xCBB0}),
    support::named_cases{});

TEST_F(CaptureDeathTest, AnAllocationFailureEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Two capture areas, then fft_data, window_table, decay_power.
  for (int granted = 0; granted < 5; ++granted) {
    EXPECT_EXIT(
        {
          watch_exit();
          memory::fail_allocate_after(granted);
          analyser::allocate_buffers(2048);
        },
        testing::ExitedWithCode(1), "Unable to allocate enough memory for the buffers!\n")
        << granted << " allocations granted";
  }
}

// ---- Start and stop -------------------------------------------------------------

struct irq_case {
  int16_t irq;
  uint8_t vector, bit;
};
void PrintTo(const irq_case& c, std::ostream* os) {
  *os << "IRQ " << c.irq << std::hex << std::uppercase << std::setfill('0') << ", vector "
      << std::setw(2) << int(c.vector) << "h, mask bit " << std::setw(2) << int(c.bit) << "h";
}

class CaptureIrq : public Capture, public testing::WithParamInterface<irq_case> {};

TEST_P(CaptureIrq, StartInstallsTheHandlerAndStopPutsEverythingBack) {
  const irq_case c = GetParam();
  core::settings.sb_irq = c.irq;
  dos::set_interrupt_vector(c.vector, earlier_handler);
  plug_card({.irq = c.irq, .fast = true});
  capture::allocate_buffers(2048);
  ASSERT_EQ(pc::pic::mask(), power_on_mask);

  capture::start_capture();
  EXPECT_TRUE(capture::capture_running());
  EXPECT_EQ(dos::get_interrupt_vector(c.vector), capture::capture_interrupt);
  EXPECT_EQ(pc::pic::mask(), power_on_mask & ~c.bit);
  EXPECT_EQ(capture::ready_flag[0].load(), 1) << "the first block came in on this line";

  capture::stop_capture();
  EXPECT_FALSE(capture::capture_running());
  EXPECT_EQ(dos::get_interrupt_vector(c.vector), earlier_handler);
  EXPECT_EQ(pc::pic::mask(), power_on_mask | c.bit);
  EXPECT_TRUE(pc::dma_chip::state(1).masked);
}

INSTANTIATE_TEST_SUITE_P(Lines, CaptureIrq,
                         testing::Values(irq_case{5, 0x0D, 0x20}, irq_case{7, 0x0F, 0x80},
                                         irq_case{3, 0x0B, 0x08}),
                         support::printed_cases{});

TEST_F(Capture, StopWhenNotRunningTouchesNothing) {
  pc::io::trace_start();
  capture::stop_capture();
  pc::io::trace_stop();
  EXPECT_TRUE(pc::io::trace().empty()) << "before any start";

  start();
  capture::stop_capture();
  pc::io::trace_start();
  capture::stop_capture();
  pc::io::trace_stop();
  EXPECT_TRUE(pc::io::trace().empty()) << "a second stop";
  EXPECT_EQ(dos::get_interrupt_vector(0x0D), earlier_handler);
}

TEST_F(Capture, StopResetsTheDsp) {
  start();
  pc::io::trace_start();
  capture::stop_capture();
  pc::io::trace_stop();
  std::vector<uint8_t> reset_writes, dsp_writes;
  for (const pc::io::access& a : pc::io::trace()) {
    if (a.write && a.port == 0x226) reset_writes.push_back(a.value);
    if (a.write && a.port == 0x22C) dsp_writes.push_back(a.value);
  }
  EXPECT_EQ(reset_writes, (std::vector<uint8_t>{0x01, 0x00}));
  EXPECT_EQ(dsp_writes, (std::vector<uint8_t>{0x40, 0xA5}));
}

struct not_found_case {
  const char* what;
  card::config cfg;
  int16_t port;
  const char* message;
};
void PrintTo(const not_found_case& c, std::ostream* os) { *os << c.what; }

class CaptureNotFound : public CaptureDeathTest, public testing::WithParamInterface<not_found_case> {};

TEST_P(CaptureNotFound, EndsBeforeTheHandlerIsInstalled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  core::settings.sb_port = GetParam().port;
  plug_card(GetParam().cfg);
  capture::allocate_buffers(2048);
  EXPECT_EXIT(
      {
        watch_exit();
        capture::start_capture();
      },
      testing::ExitedWithCode(1), GetParam().message)
      << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Ports, CaptureNotFound,
    testing::Values(
        not_found_case{"no card", {.present = false}, 0x220,
                       "Soundblaster not found at 0x0220\nvector 0Dh: earlier handler, IRQ 5 masked\n"},
        not_found_case{"the card answers elsewhere", {.base = 0x240, .fast = true}, 0x220,
                       "Soundblaster not found at 0x0220\n"},
        not_found_case{"lower case, four digits", {.present = false}, 0x2A0,
                       "Soundblaster not found at 0x02a0\n"}),
    support::named_cases{});

TEST_F(CaptureDeathTest, AChannelOutsideTheControllerEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  core::settings.sb_dma = 4;
  plug_card();
  capture::allocate_buffers(2048);
  EXPECT_EXIT(
      {
        watch_exit();
        capture::start_capture();
      },
      testing::ExitedWithCode(1),
      "Error resetting SB DMA channel.\nInvalid DMA channel number.\n"
      "vector 0Dh: earlier handler, IRQ 5 masked\n");
}

// An area left unmoved whose 2048 bytes end at their page's end: the transfer's
// extra byte would cross, and the controller refuses.
TEST_F(CaptureDeathTest, ABlockAcrossAPageEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  start();
  core::settings.fft_length = 2048;
  uint8_t* unmoved = memory::at(memory::physical(segment, 0xC3B0));  // physical 2F800h
  EXPECT_EXIT(
      {
        watch_exit();
        capture::start_block(unmoved);
      },
      testing::ExitedWithCode(1),
      "Error in dma_setup\\(\\): 2\nRegion crossed a physical alignment boundary.\n"
      "vector 0Dh: earlier handler, IRQ 5 masked\n");
}

// ---- The block protocol ------------------------------------------------------

TEST_F(Capture, TheFlagsAlternateBetweenTheBuffers) {
  start();
  EXPECT_EQ(capture::ready_flag[0].load(), 1);
  EXPECT_EQ(capture::ready_flag[1].load(), 0);
  EXPECT_EQ(capture::irq_buffer_index.load(), 1);

  take_block();
  EXPECT_EQ(capture::ready_flag[0].load(), 0);
  EXPECT_EQ(capture::ready_flag[1].load(), 1);
  EXPECT_EQ(capture::irq_buffer_index.load(), 0);

  take_block();
  EXPECT_EQ(capture::ready_flag[0].load(), 1);
  EXPECT_EQ(capture::ready_flag[1].load(), 0);
}

TEST_F(Capture, TheHandlerAcknowledgesTheCardAndEndsTheInterrupt) {
  start();
  pc::io::trace_start();
  take_block();
  pc::io::trace_stop();
  // In fast mode the block completes inside the write of its last length byte;
  // the handler's accesses follow that write.
  const std::vector<pc::io::access>& t = pc::io::trace();
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t[t.size() - 3], (pc::io::access{0x22C, 0x04, true}));
  EXPECT_EQ(t[t.size() - 2], (pc::io::access{0x22E, 0x7F, false}));
  EXPECT_EQ(t[t.size() - 1], (pc::io::access{0x20, 0x20, true}));
}

class CaptureProtocol : public Capture, public testing::WithParamInterface<int16_t> {};

// Fast: nothing is lost between blocks, so block k holds samples k(L+1) to
// k(L+1) + L - 1; the extra byte of each transfer is the sample in between.
TEST_P(CaptureProtocol, BlockKHoldsItsStretchOfTheInput) {
  const int16_t length = GetParam();
  start(length);
  for (uint64_t k = 0; k < 6; ++k)
    EXPECT_EQ(take_block(), counted(k * (length + 1), size_t(length))) << "block " << k;
  EXPECT_TRUE(std::all_of(source.read_sizes.begin(), source.read_sizes.end(),
                          [&](size_t n) { return n == size_t(length) + 1; }));
}

INSTANTIATE_TEST_SUITE_P(Lengths, CaptureProtocol, testing::Values(8, 1024, 2048),
                         [](const auto& info) { return "length_" + std::to_string(info.param); });

TEST_F(Capture, ARestartRunsAtTheNewRateWithEverythingAfresh) {
  start();
  take_block();
  capture::stop_capture();
  core::settings.sample_rate = 8000;
  capture::start_capture();

  ASSERT_FALSE(source.rates.empty());
  EXPECT_DOUBLE_EQ(source.rates.back(), 8000.0);  // time constant 131
  EXPECT_EQ(capture::ready_flag[0].load(), 1);
  EXPECT_EQ(capture::ready_flag[1].load(), 0);
  EXPECT_EQ(capture::process_buffer_index, 0);
  EXPECT_EQ(capture::restart_buffer_index, 1);
}

TEST_F(Capture, CtrlBreakAsksTheLoopToStopAndLetsTheProgramGoOn) {
  EXPECT_EQ(capture::ctrl_break_handler(), 1);
  EXPECT_EQ(run_state::quit_requested, 1);
}

// Real time: the card's own thread completes each block and runs the handler
// against this thread, as the main loop sees it.
TEST_F(Capture, RealTimeBlocksArriveInTurn) {
  core::settings.fft_length = 64;
  plug_card({.fast = false});
  capture::allocate_buffers(2048);
  capture::start_capture();

  std::vector<std::vector<uint8_t>> blocks;
  for (int k = 0; k < 6; ++k) {
    const int16_t expected = capture::process_buffer_index;
    ASSERT_EQ(expected, k % 2);
    ASSERT_TRUE(eventually([&] { return capture::ready_flag[expected].load(std::memory_order_acquire) == 1; }))
        << "block " << k << " never came";
    EXPECT_EQ(capture::ready_flag[1 - expected].load(), 0) << "one block in flight at a time";
    blocks.push_back(take_block());
  }
  capture::stop_capture();
  card::shutdown();

  ASSERT_GE(source.read_starts.size(), blocks.size());
  for (size_t k = 0; k < blocks.size(); ++k) {
    EXPECT_EQ(source.read_sizes[k], 65u);
    EXPECT_EQ(blocks[k], counted(source.read_starts[k], 64)) << "block " << k;
    if (k > 0) {
      EXPECT_GE(source.read_starts[k], source.read_starts[k - 1] + 65);
    }
  }
}

}  // namespace
