// SPDX-License-Identifier: MIT
// The status line's timed message: how long it stays and what ends it.
#include "ui/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "support/analyser.h"

namespace {

using StatusLine = analyser::Analyser;

// Up and F1 arrive as two codes, a zero and a scan code, and the message has to take both. The y
// queued behind them shows it: a leftover scan code would come out of getch first.
TEST_F(StatusLine, ATimedMessageEndsAtAKeyAndTakesItWhole) {
  start();
  for (const char* script : {"wait:30 x", "wait:30 Up", "wait:30 F1"}) {
    keys(std::string(script) + " y");
    graphics::setcolor(62);
    status_line::timed_message("Unable to open X");
    EXPECT_EQ(analyser::status_line_shows("Unable to open X"), "") << script;
    ASSERT_TRUE(dos::kbhit()) << script;
    EXPECT_EQ(dos::getch(), 'y') << script << ": the scan code is not left behind";
  }
}

TEST_F(StatusLine, ATimedMessageWithoutAKeyLastsThreeSeconds) {
  start();
  // The key comes at ten seconds, well after the message should have ended. A result between 3 and
  // 9 seconds therefore means that the time limit ended it.
  keys("wait:10000 y");
  const uint32_t before = dos::clock_ms();
  status_line::timed_message("Spectrum data saved in X");
  const uint32_t lasted = dos::clock_ms() - before;
  EXPECT_GE(lasted, 3000u);
  EXPECT_LT(lasted, 9000u) << "it did not wait for the key";
}

}  // namespace
