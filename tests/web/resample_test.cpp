// SPDX-License-Identifier: MIT
// The page's resampler: a tone keeps its frequency and level from one rate to
// another, and what lies above the lower rate's Nyquist frequency does not fold
// back into the band.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/host/web/resample.h"

namespace {

namespace resample = host::web::resample;

// n output samples of a sine of hz at from_hz, resampled to to_hz.
std::vector<double> resampled_sine(double hz, double from_hz, double to_hz, int n) {
  const resample::plan k = resample::for_rates(from_hz, to_hz);
  const auto at = [&](int64_t i) { return float(0.5 * std::sin(2 * M_PI * hz * double(i) / from_hz)); };
  std::vector<double> out;
  // Far enough in that the kernel's reach lies inside the signal.
  double p = 1000;
  for (int i = 0; i < n; ++i, p += k.step) out.push_back(resample::at_position(k, p, at));
  return out;
}

// The amplitude at hz of x (at rate), by correlation with a sine and a cosine.
double amplitude(const std::vector<double>& x, double hz, double rate) {
  double s = 0, c = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    s += x[i] * std::sin(2 * M_PI * hz * double(i) / rate);
    c += x[i] * std::cos(2 * M_PI * hz * double(i) / rate);
  }
  return 2 * std::hypot(s, c) / double(x.size());
}

TEST(PageResampler, ToneKeepsItsLevelAndPitch) {
  const struct {
    double hz, from, to;
  } cases[] = {
      {1000, 48000, 44100}, {3000, 48000, 22050}, {440, 44100, 48000},
      {1000, 8000, 45454.5}, {100, 96000, 5000}, {1000, 44100, 44100},
  };
  for (const auto& c : cases) {
    // A tenth of a second: a tone that came out a percent off its pitch would
    // drift a tenth of a period or more against the correlation's and lose level.
    const int n = int(std::round(c.to / 10));
    const std::vector<double> y = resampled_sine(c.hz, c.from, c.to, n);
    EXPECT_NEAR(amplitude(y, c.hz, c.to), 0.5, 0.005) << c.hz << " Hz, " << c.from << " to " << c.to;
  }
}

TEST(PageResampler, NothingAboveTheLowerNyquistFoldsBack) {
  // 15 kHz at 48 kHz is beyond 11025 Hz's Nyquist frequency: plainly sampled it
  // would show at 15000 - 11025 = 3975 Hz.
  const std::vector<double> y = resampled_sine(15000, 48000, 11025, 11025);
  double peak = 0;
  for (double v : y) peak = std::max(peak, std::fabs(v));
  EXPECT_LT(peak, 0.5 * 0.01) << "less than -40 dB of the tone gets through";
  EXPECT_LT(amplitude(y, 3975, 11025), 0.5 * 0.003);
}

}  // namespace
