// SPDX-License-Identifier: MIT
#include "platform/host/web/resample.h"

#include <cmath>
#include <vector>

namespace host::web::resample {
namespace {

// The sinc's zero crossings on each side at the cutoff, and the table's steps
// between two of them (linear interpolation between steps: an error far below
// the 8-bit converter's step).
constexpr int zero_crossings = 16;
constexpr int steps = 256;

// A Blackman window over the zero crossings, times the sinc.
const std::vector<float> table = [] {
  std::vector<float> t(zero_crossings * steps + 2);
  for (size_t i = 0; i < t.size(); ++i) {
    const double x = double(i) / steps;
    if (x >= zero_crossings) {
      t[i] = 0;
      continue;
    }
    const double sinc = x == 0 ? 1 : std::sin(M_PI * x) / (M_PI * x);
    const double w = 0.42 + 0.5 * std::cos(M_PI * x / zero_crossings) +
                     0.08 * std::cos(2 * M_PI * x / zero_crossings);
    t[i] = float(sinc * w);
  }
  return t;
}();

}  // namespace

plan for_rates(double from_hz, double to_hz) {
  plan k;
  k.step = from_hz / to_hz;
  // A little below the lower Nyquist frequency, for the window's transition.
  k.cutoff = std::min(1.0, to_hz / from_hz) * 0.94;
  k.reach = int(std::ceil(zero_crossings / k.cutoff));
  return k;
}

float kernel(const plan& k, double x) {
  const double at = std::fabs(x) * k.cutoff * steps;
  const size_t i = size_t(at);
  if (i + 1 >= table.size()) return 0;
  const double f = at - double(i);
  return float(k.cutoff * (table[i] + (table[i + 1] - table[i]) * f));
}

}  // namespace host::web::resample
