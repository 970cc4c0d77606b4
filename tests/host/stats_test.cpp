// SPDX-License-Identifier: MIT
// What --stats prints: counts from the main loop's reports, one labelled line each.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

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

TEST(Stats, NoCardTimeGivesNoFraction) {
  host::stats::reset();
  EXPECT_EQ(host::stats::summarise(0, 0).recording_fraction, 0.0);
}

}  // namespace
