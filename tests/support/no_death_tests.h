// SPDX-License-Identifier: MIT
// Where the test framework cannot fork (the unit tests under node), a test of how
// the program ends is compiled, so that it stays correct, and reported skipped.
// Given to every test file of that build ahead of its own includes.
#pragma once

#include <gtest/gtest.h>

#if !GTEST_HAS_DEATH_TEST
namespace testing {
struct ExitedWithCode {
  explicit ExitedWithCode(int) {}
};
}  // namespace testing

#define EXPECT_EXIT(statement, predicate, regex)                                  \
  if ((void)[&] { statement; }, (void)(predicate), (void)(regex), false) { \
  } else                                                                          \
    GTEST_SKIP() << "a test of the program's end needs a child process"
#endif
