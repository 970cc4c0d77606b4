// SPDX-License-Identifier: MIT
#include "render/conditioning.h"

#include <cassert>

#include "dsp/fft.h"
#include "dsp/window.h"
#include "render/conditioning_kernels.h"
#include "settings/settings.h"

namespace conditioning {

namespace {

const form_loops& chosen_loops() {
#if VULY_VECTOR
  if (simd::avx2()) return avx2::loops;
#endif
  return plain::loops;
}

// One loop per form, so that the form is chosen once per block. Before the block's
// first sample the differences see x[0] again: the first value is 0, and in the
// second form the second one is x[1] - x[0].
int16_t condition(const form_loops& loops, const uint8_t* x, int n) {
  const int16_t* const w = windowing::window_table;
  int16_t* const out = fft::fft_data;
  assert(x && w && out);
  if (n <= 0) return 0;

  int32_t clip = 0;
  switch (core::settings.gain_differences) {
    case 0:
      clip = loops.offset_removed(x, w, out, 0, n);
      break;
    case 1:
      clip = at_limit(x[0]);
      out[0] = 0;
      clip |= loops.first_difference(x, w, out, 1, n);
      break;
    default:
      clip = at_limit(x[0]);
      out[0] = 0;
      if (n > 1) {
        clip |= at_limit(x[1]);
        out[1] = windowed(int32_t(x[1]) - x[0], w[1]);
      }
      clip |= loops.second_difference(x, w, out, 2, n);
      break;
  }
  return int16_t(clip);
}

}  // namespace

int16_t condition_block(const uint8_t* block, int n) { return condition(chosen_loops(), block, n); }

int16_t condition_block_plain(const uint8_t* block, int n) {
  return condition(plain::loops, block, n);
}

}  // namespace conditioning
