// SPDX-License-Identifier: MIT
#include <cassert>

#include "render/conditioning_kernels.h"

namespace conditioning::plain {

// Weights samples or their differences by the window, one at a time; the three forms share one
// signature and return 0 for an empty range.
int32_t offset_removed(const uint8_t* x, const int16_t* w, int16_t* out, int from, int to) {
  int32_t clip = 0;
  for (int i = from; i < to; ++i) {
    clip |= at_limit(x[i]);
    out[i] = windowed(int32_t(x[i]) - 128, w[i]);
  }
  return clip;
}

int32_t first_difference(const uint8_t* x, const int16_t* w, int16_t* out, int from, int to) {
  assert(from >= 1);
  int32_t clip = 0;
  for (int i = from; i < to; ++i) {
    // Only x[i] is tested, so the caller tests the samples before from.
    clip |= at_limit(x[i]);
    out[i] = windowed(int32_t(x[i]) - x[i - 1], w[i]);
  }
  return clip;
}

int32_t second_difference(const uint8_t* x, const int16_t* w, int16_t* out, int from, int to) {
  assert(from >= 2);
  int32_t clip = 0;
  for (int i = from; i < to; ++i) {
    clip |= at_limit(x[i]);
    // Samples 10, 20, 40 give 40 - 40 + 10 = 10.
    out[i] = windowed(int32_t(x[i]) - 2 * int32_t(x[i - 1]) + x[i - 2], w[i]);
  }
  return clip;
}

// Filled by position: swapped entries would still compile.
const form_loops loops = {offset_removed, first_difference, second_difference};

}  // namespace conditioning::plain
