// SPDX-License-Identifier: MIT
// The page's resampler, for a decoded file and the microphone: a windowed sinc,
// its band limited to the lower of the two rates, so that what lies above the
// card's Nyquist frequency does not fold back into the spectrum.
#pragma once

#include <cstdint>

namespace host::web::resample {

// How the input is taken at one rate to make samples at another.
struct plan {
  double step = 1;    // input samples per output sample
  double cutoff = 1;  // the passband's edge, as a fraction of the input's Nyquist frequency
  int reach = 0;      // input samples used on each side of a position
};
plan for_rates(double from_hz, double to_hz);

// The signal at input position p (in input samples), from at(i), the input's
// sample i (at() gives what lies beyond the input: 0, or the loop's wrap).
template <typename At>
float at_position(const plan& k, double p, At at);

// The kernel's value at a distance of x input samples, scaled for the cutoff.
float kernel(const plan& k, double x);

template <typename At>
float at_position(const plan& k, double p, At at) {
  const int64_t centre = int64_t(p >= 0 ? p : p - 1);
  double sum = 0;
  for (int64_t i = centre - k.reach + 1; i <= centre + k.reach; ++i)
    sum += double(at(i)) * kernel(k, p - double(i));
  return float(sum);
}

}  // namespace host::web::resample
