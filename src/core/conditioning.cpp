#include "core/conditioning.h"

#include <cassert>

#include "core/settings.h"
#include "dsp/fft.h"
#include "dsp/window.h"

namespace conditioning {

namespace {

// The converter's limits: a sample there may have been cut off.
inline int32_t at_limit(int32_t sample) { return (sample == 0) | (sample == 255); }

// y = (d * w) >> 7 with d signed and w >= 0; the store keeps the low 16 bits, so a
// large difference under a large coefficient wraps rather than saturates.
inline int16_t windowed(int32_t d, int16_t w) { return int16_t((d * w) >> 7); }

}  // namespace

int16_t condition_block(const uint8_t* block, int n) {
  const int16_t* const w = windowing::window_table;
  int16_t* const out = fft::fft_data;
  assert(block && w && out);
  if (n <= 0) return 0;

  // Three loops, so that the form is chosen once per block. The differences act on
  // the raw bytes, where the 128 offset cancels; before the block's first sample
  // they see the first sample again, so the first value (and in the second form the
  // second one's older term) starts from x[0].
  int32_t clip = 0;
  switch (core::settings.gain_differences) {
    case 0:
      for (int i = 0; i < n; ++i) {
        const int32_t x = block[i];
        clip |= at_limit(x);
        out[i] = windowed(x - 128, w[i]);
      }
      break;
    case 1:
      clip = at_limit(block[0]);
      out[0] = 0;
      for (int i = 1; i < n; ++i) {
        const int32_t x = block[i];
        clip |= at_limit(x);
        out[i] = windowed(x - block[i - 1], w[i]);
      }
      break;
    default:
      clip = at_limit(block[0]);
      out[0] = 0;
      if (n > 1) {
        clip |= at_limit(block[1]);
        out[1] = windowed(int32_t(block[1]) - block[0], w[1]);
      }
      for (int i = 2; i < n; ++i) {
        const int32_t x = block[i];
        clip |= at_limit(x);
        out[i] = windowed(x - 2 * int32_t(block[i - 1]) + block[i - 2], w[i]);
      }
      break;
  }
  return int16_t(clip);
}

}  // namespace conditioning
