// SPDX-License-Identifier: MIT
// A thread kept punctual (the card's pacing thread, the program's): it asks for a
// short slice of its own and keeps the nice value it was given, so that a run
// under `nice` is neither raised above it nor refused the slice.
#include "platform/host/linux/process/card_thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <thread>

namespace {

TEST(PunctualThread, KeepsTheNiceValueItWasGiven) {
  int before = 0, after = 0;
  // The nice value is a thread's own on Linux: the test's other threads keep
  // theirs.
  std::thread([&] {
    ASSERT_EQ(setpriority(PRIO_PROCESS, 0, 5), 0);
    before = getpriority(PRIO_PROCESS, 0);
    host::card_thread::keep_punctual();
    after = getpriority(PRIO_PROCESS, 0);
  }).join();
  EXPECT_EQ(before, 5);
  EXPECT_EQ(after, 5);
}

}  // namespace
