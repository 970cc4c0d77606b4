// SPDX-License-Identifier: MIT
// The DSP's port protocol: reset and detection, the time constant, the speaker
// and the start of a transfer, as bytes on the port bus.
#include "capture/sb_dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <ostream>
#include <utility>
#include <vector>

#include "platform/pc/io.h"
#include "platform/pc/sound_card.h"
#include "support/analyser.h"
#include "support/card_inputs.h"
#include "support/case_name.h"

namespace {

namespace io = pc::io;

// A DSP that answers as a test scripts it: after the reset line falls, read
// status shows a byte waiting from status read `first_ready` on, and read data
// hands out `offered` in order. Write status is busy for `busy_reads` reads.
struct scripted_dsp {
  int first_ready = 1;
  std::deque<uint8_t> offered;
  int busy_reads = 0;
  int status_reads = 0;
  bool reset_line = false;
};
// Held at file scope because the port handlers receive a port and a value but no context;
// claim_scripted sets it afresh for each test that uses it.
scripted_dsp script;

uint8_t scripted_read(uint16_t port) {
  switch (port) {
    case 0x22A: {
      if (script.offered.empty()) return 0x00;
      const uint8_t byte = script.offered.front();
      script.offered.pop_front();
      return byte;
    }
    case 0x22C:
      // Bit 7 set means busy on 22Ch but a byte waiting on 22Eh, so FFh has opposite senses on the
      // two ports.
      if (script.busy_reads > 0) {
        --script.busy_reads;
        return 0xFF;
      }
      return 0x7F;
    case 0x22E:
      // The read is counted before the comparison, so first_ready = 1 answers on the very first
      // poll. Once the offered bytes are used up the port shows nothing waiting again.
      ++script.status_reads;
      return script.status_reads >= script.first_ready && !script.offered.empty() ? 0xFF : 0x7F;
    default:
      return 0xFF;
  }
}

void scripted_write(uint16_t port, uint8_t value) {
  if (port != 0x226) return;
  // The falling edge needs the old line state, so this test must precede the update below. A 0
  // written without a 1 before it restarts nothing.
  if (script.reset_line && value == 0) script.status_reads = 0;
  script.reset_line = value != 0;
}

std::vector<uint8_t> writes_to(uint16_t port) {
  std::vector<uint8_t> bytes;
  for (const io::access& a : io::trace())
    if (a.write && a.port == port) bytes.push_back(a.value);
  return bytes;
}

int reads_of(uint16_t port) {
  int n = 0;
  for (const io::access& a : io::trace())
    if (!a.write && a.port == port) ++n;
  return n;
}

class Dsp : public analyser::PoweredOn {
 protected:
  void TearDown() override {
    io::trace_stop();
    PoweredOn::TearDown();
  }

  void claim_scripted(int first_ready, std::deque<uint8_t> offered, int busy_reads = 0) {
    script = scripted_dsp{};
    script.first_ready = first_ready;
    script.offered = std::move(offered);
    script.busy_reads = busy_reads;
    io::claim(0x226, 1, scripted_read, scripted_write);
    // Five ports from 22Ah take in read data, write and read status; 22Bh and 22Dh come along and
    // read FFh.
    io::claim(0x22A, 5, scripted_read, scripted_write);
  }
};

TEST_F(Dsp, PortsFollowTheBase) {
  EXPECT_EQ(sb_dsp::reset_port, 0x226);
  EXPECT_EQ(sb_dsp::read_data_port, 0x22A);
  EXPECT_EQ(sb_dsp::write_port, 0x22C);
  EXPECT_EQ(sb_dsp::read_status_port, 0x22E);
  sb_dsp::sb_set_base(0x240);
  EXPECT_EQ(sb_dsp::reset_port, 0x246);
  EXPECT_EQ(sb_dsp::read_data_port, 0x24A);
  EXPECT_EQ(sb_dsp::write_port, 0x24C);
  EXPECT_EQ(sb_dsp::read_status_port, 0x24E);
}

struct poll_case {
  // The status read, counted from the falling reset line, on which AAh is first on offer. Result
  // 165 is A5h, the byte dsp_reset also sends after 40h on success.
  int answer_on_poll;
  uint16_t result;
};
void PrintTo(const poll_case& c, std::ostream* os) {
  *os << "answer on poll " << c.answer_on_poll << ", result " << c.result;
}

class DspResetPolls : public Dsp, public testing::WithParamInterface<poll_case> {};

TEST_P(DspResetPolls, GivesUpAfterTwoHundredPolls) {
  const poll_case c = GetParam();
  claim_scripted(c.answer_on_poll, {0xAA});
  io::trace_start();

  EXPECT_EQ(sb_dsp::dsp_reset(), c.result);

  io::trace_stop();
  EXPECT_EQ(writes_to(0x226), (std::vector<uint8_t>{0x01, 0x00}));
  // The limit is inclusive: an answer on poll 200 is still taken, while one due on poll 201 is
  // missed because only 200 reads are made.
  EXPECT_EQ(reads_of(0x22E), std::min(c.answer_on_poll, 200));
  if (c.result)
    EXPECT_EQ(writes_to(0x22C), (std::vector<uint8_t>{0x40, 0xA5}));
  else
    EXPECT_TRUE(writes_to(0x22C).empty()) << "nothing is sent to a DSP that did not answer";
}

INSTANTIATE_TEST_SUITE_P(Polls, DspResetPolls,
                         testing::Values(poll_case{1, 165}, poll_case{200, 165},
                                         poll_case{201, 0}),
                         support::printed_cases{});

// 55h is read and discarded and polling goes on, so the second data read gets AAh. Stopping at the
// first byte would report no DSP.
TEST_F(Dsp, ResetDropsAnotherByteBeforeTheAnswer) {
  claim_scripted(1, {0x55, 0xAA});
  io::trace_start();

  EXPECT_EQ(sb_dsp::dsp_reset(), 165);

  io::trace_stop();
  EXPECT_EQ(reads_of(0x22A), 2);
  EXPECT_TRUE(script.offered.empty());
}

// FFh has bit 7 set, so an empty bus looks like a byte waiting; it is the comparison of the data
// with AAh that turns it down.
TEST_F(Dsp, ResetFindsNothingOnAnEmptyBus) {
  // Nothing claims the ports: status reads FFh and data reads FFh, never AAh.
  EXPECT_EQ(sb_dsp::dsp_reset(), 0);
}

TEST_F(Dsp, WriteWaitsWhileTheDspIsBusy) {
  // Three busy reads, then one free read, then the byte: the same port gives the write status and
  // takes the data, so the trace shows the waiting as well.
  claim_scripted(1, {}, 3);
  io::trace_start();

  sb_dsp::dsp_write(0xD3);

  io::trace_stop();
  const std::vector<io::access> expected = {{0x22C, 0xFF, false}, {0x22C, 0xFF, false},
                                            {0x22C, 0xFF, false}, {0x22C, 0x7F, false},
                                            {0x22C, 0xD3, true}};
  EXPECT_EQ(io::trace(), expected);
}

struct command_case {
  const char* what;
  void (*send)();
  std::vector<uint8_t> bytes;
};
void PrintTo(const command_case& c, std::ostream* os) { *os << c.what; }

class DspCommands : public Dsp, public testing::WithParamInterface<command_case> {};

TEST_P(DspCommands, SendTheirBytesThroughTheWritePort) {
  claim_scripted(1, {});
  io::trace_start();
  GetParam().send();
  io::trace_stop();
  EXPECT_EQ(writes_to(0x22C), GetParam().bytes) << GetParam().what;
}

// Transfer lengths follow the command low byte first and as given: 1024 = 0400h goes out as 00h,
// 04h. Speaker 2 has bit 0 clear and so sends the same D3h as speaker 0.
INSTANTIATE_TEST_SUITE_P(
    Bytes, DspCommands,
    testing::Values(
        command_case{"time constant for 44100 Hz",
                     [] { sb_dsp::dsp_set_time_constant(sb_dsp::time_constant(44100)); },
                     {0x40, 0xEA}},
        command_case{"only the low byte of a time constant", [] { sb_dsp::dsp_set_time_constant(0x1A5); },
                     {0x40, 0xA5}},
        command_case{"record 1024", [] { sb_dsp::dsp_start_dma(0, 1024); }, {0x24, 0x00, 0x04}},
        command_case{"play 2048", [] { sb_dsp::dsp_start_dma(1, 2048); }, {0x14, 0x00, 0x08}},
        command_case{"speaker 0 is off", [] { sb_dsp::dsp_speaker(0); }, {0xD3}},
        command_case{"speaker 1 is on", [] { sb_dsp::dsp_speaker(1); }, {0xD1}},
        command_case{"speaker 2: only bit 0 counts", [] { sb_dsp::dsp_speaker(2); }, {0xD3}},
        command_case{"speaker 3", [] { sb_dsp::dsp_speaker(3); }, {0xD1}}),
    support::named_cases{});

// The constant is 256 less the whole microseconds in a sample period: 1000000 / 44100 = 22.67, cut
// to 22, gives 234, where rounding would give 233.
TEST(DspTimeConstant, TruncatesTheSamplePeriod) {
  const std::pair<int32_t, uint16_t> cases[] = {
      {44100, 234}, {22050, 211}, {11025, 166}, {8000, 131}, {5000, 56}, {88200, 245}};
  for (auto [rate, tc] : cases) EXPECT_EQ(sb_dsp::time_constant(rate), tc) << rate << " Hz";
}

// Against the simulated card: the answer comes after a few polls, and the reset
// writes exactly the time constant A5h.
TEST_F(Dsp, ResetFindsTheCard) {
  card_inputs::counting source;
  pc::sound_card::init({.fast = true}, source.input());
  io::trace_start();

  EXPECT_EQ(sb_dsp::dsp_reset(), 165);

  io::trace_stop();
  EXPECT_EQ(writes_to(0x22C), (std::vector<uint8_t>{0x40, 0xA5}));
  EXPECT_EQ(reads_of(0x22A), 1) << "the one byte read is the answer";
}

TEST_F(Dsp, ResetFindsTheCardAtItsOwnPort) {
  card_inputs::counting source;
  pc::sound_card::init({.base = 0x240, .fast = true}, source.input());
  // The first reset has to run before sb_set_base, while the ports still lie at 220h. Afterwards
  // the same call succeeds, so the base alone decides whether the card is found.
  EXPECT_EQ(sb_dsp::dsp_reset(), 0) << "nothing at 220h";
  sb_dsp::sb_set_base(0x240);
  EXPECT_EQ(sb_dsp::dsp_reset(), 165);
}

}  // namespace
