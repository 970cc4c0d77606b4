// SPDX-License-Identifier: MIT
// What --stats prints: counts from the main loop's reports, one labelled line each.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/api/dos.h"
#include "platform/host/base/stats.h"

namespace {

std::map<std::string, std::string> printed(const host::stats::summary& s) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  host::stats::print(out, s);
  std::fclose(out);
  std::map<std::string, std::string> lines;
  std::istringstream in(std::string(text, size));
  std::free(text);
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(": ");
    EXPECT_NE(colon, std::string::npos) << line;
    lines[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return lines;
}

TEST(Stats, CountsTheLoopsReports) {
  host::stats::reset();
  for (int i = 0; i < 5; ++i) dos::report_block_taken();
  for (int i = 0; i < 3; ++i) {
    dos::report_pass_begin();
    dos::report_pass_end();
  }
  dos::report_pass_end();  // an end without a beginning counts no pass

  const host::stats::summary s = host::stats::summarise(1.5, 2.0);
  EXPECT_EQ(s.blocks, 5u);
  EXPECT_EQ(s.passes, 3u);
  EXPECT_DOUBLE_EQ(s.recording_fraction, 0.75);
  EXPECT_GE(s.worst_pass_ms, s.mean_pass_ms);

  const auto lines = printed(s);
  EXPECT_EQ(lines.at("blocks"), "5");
  EXPECT_EQ(lines.at("passes"), "3");
  EXPECT_EQ(lines.at("recording fraction"), "0.750");
  for (const char* label : {"elapsed seconds", "blocks per second", "mean pass ms", "worst pass ms"})
    EXPECT_EQ(lines.count(label), 1u) << label;
  EXPECT_EQ(lines.size(), 7u);
}

TEST(Stats, ALiveSourceAddsItsCaptureLatencyAndTheCardsWaitForInput) {
  host::stats::reset();
  for (uint64_t us : {150, 230, 240, 900, 12000}) host::stats::capture_delivered(us);
  const host::stats::summary s = host::stats::summarise(1.0, 1.0, 0.25);
  EXPECT_TRUE(s.live);
  const auto lines = printed(s);
  EXPECT_EQ(lines.at("capture latency median ms"), "0.245");  // the middle of 240..249 us
  EXPECT_EQ(lines.at("capture latency worst ms"), "12.000");
  EXPECT_EQ(lines.at("input wait seconds"), "0.250");
  EXPECT_EQ(lines.size(), 10u);

  host::stats::reset();
  EXPECT_FALSE(host::stats::summarise(1.0, 1.0, 0.25).live) << "nothing came from a device";
}

// One pass of the main loop that takes a block whose last sample came at
// last_sample_us (0: a time not known).
void pass_taking(uint64_t last_sample_us) {
  host::stats::pass_begin(last_sample_us);
  host::stats::block_taken();
  host::stats::pass_end();
}

TEST(Stats, SoundToScreenRunsFromABlocksLastSampleToTheFirstFrameShownAfterItsPass) {
  host::stats::reset();
  // A frame handed during the pass (a key test inside it) was drawn before the
  // block was: it does not show it.
  host::stats::pass_begin(1000);
  host::stats::block_taken();
  host::stats::frame_shown(host::stats::frame_handed(), 1500);
  host::stats::pass_end();
  EXPECT_FALSE(host::stats::summarise(1, 1).shown);
  host::stats::frame_shown(host::stats::frame_handed(), 5000);  // 4 ms

  // A pass that a key ended takes no block; a frame shown again adds nothing.
  host::stats::pass_begin(6000);
  host::stats::pass_end();
  host::stats::frame_shown(host::stats::frame_handed(), 9000);

  // Two blocks, two frames handed over; the window shows only the second (the
  // first was replaced before it was presented), then the first, late.
  pass_taking(10000);
  const uint64_t replaced = host::stats::frame_handed();
  pass_taking(20000);
  host::stats::frame_shown(host::stats::frame_handed(), 30000);  // 20 ms and 10 ms
  host::stats::frame_shown(replaced, 40000);

  const host::stats::summary s = host::stats::summarise(1, 1);
  ASSERT_TRUE(s.shown);
  const auto lines = printed(s);
  EXPECT_EQ(lines.at("sound to screen median ms"), "10.005");  // the middle of 10.00..10.01 ms
  EXPECT_EQ(lines.at("sound to screen worst ms"), "20.000");
  EXPECT_EQ(lines.size(), 9u);
}

TEST(Stats, SoundToScreenCountsOnlyBlocksWithAKnownTimeAndALiveInputsArrivalFirst) {
  host::stats::reset();
  // --fast: the card's time is no clock's, so no block has a time.
  for (int i = 0; i < 3; ++i) pass_taking(0);
  host::stats::frame_shown(host::stats::frame_handed(), 50000);
  EXPECT_FALSE(host::stats::summarise(1, 1).shown);
  EXPECT_EQ(printed(host::stats::summarise(1, 1)).count("sound to screen median ms"), 0u);

  // A live input's samples count from their arrival from the device, before the
  // card took them.
  host::stats::capture_arrived(100000);
  pass_taking(103000);
  host::stats::frame_shown(host::stats::frame_handed(), 112000);
  const host::stats::summary s = host::stats::summarise(1, 1);
  ASSERT_TRUE(s.shown);
  EXPECT_DOUBLE_EQ(s.sound_to_screen_worst_ms, 12.0);
}

TEST(Stats, SoundToScreenMedianAndWorst) {
  struct case_ {
    std::vector<uint64_t> latencies_us;
    const char* median;
    const char* worst;
  };
  const case_ cases[] = {
      {{5000}, "5.005", "5.000"},
      {{3000, 9000, 1000}, "3.005", "9.000"},
      {{16000, 16000, 2000, 34000}, "16.005", "34.000"},
      {{250000, 300000, 1000}, "199.995", "300.000"},  // in the last step, for all beyond 0.2 s
  };
  for (const case_& c : cases) {
    host::stats::reset();
    uint64_t at = 1000000;
    for (uint64_t latency : c.latencies_us) {
      pass_taking(at);
      host::stats::frame_shown(host::stats::frame_handed(), at + latency);
      at += 1000000;
    }
    const auto lines = printed(host::stats::summarise(1, 1));
    EXPECT_EQ(lines.at("sound to screen median ms"), c.median) << c.worst;
    EXPECT_EQ(lines.at("sound to screen worst ms"), c.worst);
  }
}

TEST(Stats, NoCardTimeGivesNoFraction) {
  host::stats::reset();
  EXPECT_EQ(host::stats::summarise(0, 0).recording_fraction, 0.0);
}

}  // namespace
