// SPDX-License-Identifier: MIT
#include "dsp/window.h"

#include <cassert>
#include <cmath>

#include "settings/shutdown.h"

namespace windowing {

int16_t* window_table = nullptr;

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double four_pi = 12.566370614359172;

// w(i) for the window number; every number but 1..6 is Hamming. The angle has N,
// not N - 1, below it: the peak is at i = N/2 and coefficient 0 is the smallest.
double coefficient(int16_t window, double gaussian_alpha, int i, int n) {
  switch (window) {
    case 1:  // Hanning
      return 0.5f - 0.5f * std::cos(i * two_pi / n);
    case 2:  // Blackman
      return 0.42 - 0.5f * std::cos(i * two_pi / n) + 0.08 * std::cos(i * four_pi / n);
    case 3: {  // Gaussian
      const float u = i * 2.0f - n;
      // At the centre the exponent is 0 for any alpha: without the test an infinite
      // alpha (-W3,inf) would make it -inf * 0, and the coefficient NaN.
      if (u == 0.0f) return 1.0;
      return std::exp(-gaussian_alpha / (n * n) * u * u);
    }
    case 4: {  // Welch
      const double v = (2 * i - n) / double(n + 1);
      return 1 - v * v;
    }
    case 5: {  // Parzen
      const double v = (2 * i - n) / double(n + 1);
      return 1 - std::fabs(v);
    }
    case 6:  // Rectangular
      return 1;
    default:  // Hamming
      return 0.54 - 0.46 * std::cos(i * two_pi / n);
  }
}

}  // namespace

void allocate_window_table(int16_t count) {
  window_table = static_cast<int16_t*>(shutdown::allocate_or_fail(2u * uint32_t(count)));
}

void build_window_table(int16_t window_function, int16_t fft_length, double gaussian_alpha,
                        int16_t* table) {
  const int n = fft_length;
  assert(table && n >= 1 && n <= 2048);
  for (int i = 0; i < n; ++i) {
    const double w = coefficient(window_function, gaussian_alpha, i, n);
    const double scaled = std::floor(w * 32767.0 + 0.5);
    assert(scaled >= 0.0 && scaled <= 32767.0);
    table[i] = int16_t(scaled);
  }
}

}  // namespace windowing
