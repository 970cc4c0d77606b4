// SPDX-License-Identifier: MIT
// Window functions: the coefficients of each window in their exact arithmetic,
// the numbers that fall back to Hamming, and the Gaussian's alpha.
#include "dsp/window.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

namespace {

class Window : public testing::Test {
 protected:
  std::vector<int16_t> build(int16_t window, int16_t n, double alpha = 1.0) {
    windowing::build_window_table(window, n, alpha, table.data());
    return std::vector<int16_t>(table.begin(), table.begin() + n);
  }

  std::array<int16_t, 2048> table{};
};

TEST_F(Window, EightPointWindows) {
  struct row {
    int16_t window;
    std::vector<int16_t> coefficients;
  };
  // The angle has N below it, so the peak is at i = 4. Hanning's i = 2 and i = 6
  // differ by the rounding of 0.5 - 0.5 * cos(pi/2), whose cosine is 6e-17.
  const row rows[] = {
      {0, {2621, 7036, 17694, 28352, 32767, 28352, 17694, 7036}},         // Hamming
      {1, {0, 4799, 16383, 27968, 32767, 27968, 16384, 4799}},            // Hanning
      {2, {0, 2177, 11141, 25347, 32767, 25347, 11141, 2177}},            // Blackman
      {3, {12054, 18670, 25519, 30782, 32767, 30782, 25519, 18670}},      // Gaussian, alpha 1
      {4, {6877, 18204, 26295, 31149, 32767, 31149, 26295, 18204}},       // Welch: 1 - 64/81
      {5, {3641, 10922, 18204, 25485, 32767, 25485, 18204, 10922}},       // Parzen: 1/9
      {6, {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767}},      // Rectangular
  };
  for (const row& r : rows) EXPECT_EQ(build(r.window, 8), r.coefficients) << "window " << r.window;
}

TEST_F(Window, EveryOtherNumberIsHamming) {
  const std::vector<int16_t> hamming = build(0, 1024);
  for (int16_t window : {7, 8, -1, INT16_MIN, INT16_MAX})
    EXPECT_EQ(build(window, 1024), hamming) << "window " << window;
}

TEST_F(Window, EveryWindowPeaksAtTheCentreAndStartsAtItsSmallest) {
  for (int16_t window = 0; window <= 6; ++window) {
    for (int16_t n = 8; n <= 2048; n *= 2) {
      const std::vector<int16_t> w = build(window, n);
      SCOPED_TRACE(testing::Message() << "window " << window << " N " << n);
      EXPECT_EQ(w[n / 2], 32767);
      for (int i = 0; i < n; ++i) {
        ASSERT_GE(w[i], w[0]) << i;
        ASSERT_LE(w[i], 32767) << i;
        // Symmetric about N/2, but for the rounding of a cosine.
        if (i > 0) {
          ASSERT_NEAR(w[i], w[n - i], 1) << i;
        }
      }
    }
  }
}

TEST_F(Window, GaussianTakesItsAlpha) {
  struct row {
    double alpha;
    int16_t first;  // coefficient 0: floor(32767 * e^-alpha + 0.5)
  };
  const row rows[] = {{1.0, 12054}, {2.0, 4435}, {0.25, 25519}, {1e6, 0}};
  for (const row& r : rows) {
    const std::vector<int16_t> w = build(3, 1024, r.alpha);
    EXPECT_EQ(w[0], r.first) << r.alpha;
    EXPECT_EQ(w[512], 32767) << r.alpha;
  }
}

// The table is filled for the length asked for and not a coefficient further: the
// table has room for the largest length, and what lies past the length is not
// the builder's.
TEST_F(Window, OnlyTheLengthAskedForIsWritten) {
  table.fill(-7);
  for (int16_t window = 0; window <= 6; ++window) {
    build(window, 8);
    for (size_t i = 8; i < table.size(); ++i)
      ASSERT_EQ(table[i], -7) << "window " << window << " at " << i;
  }
}

// -W3,inf passes as a positive alpha. The limit is 1 at the centre and 0 elsewhere;
// the formula alone would give the centre -inf * 0.
TEST_F(Window, InfiniteAlphaLeavesOnlyTheCentre) {
  const std::vector<int16_t> w = build(3, 64, std::numeric_limits<double>::infinity());
  for (int i = 0; i < 64; ++i) EXPECT_EQ(w[i], i == 32 ? 32767 : 0) << i;
}

}  // namespace
