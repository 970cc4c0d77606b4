// SPDX-License-Identifier: MIT
#include "dsp/fft_plain.h"

#include <cassert>

#include "dsp/fft.h"

namespace fft::plain {

void complex_stages(int16_t* data) {
  const int half = fft_table_length / 2;  // complex elements
  for (int h = half / 2; h > 0; h >>= 1) {
    // Group t takes pair t in storage order: the twiddles were stored bit-reversed
    // so that every stage reads them one after another.
    int t = 0;
    for (int group = 0; group < half; group += 2 * h, ++t) {
      const int32_t s = SinTable[2 * t];
      const int32_t c = SinTable[2 * t + 1];
      for (int j = group; j < group + h; ++j) butterfly(data + 2 * j, data + 2 * (j + h), s, c);
    }
  }
}

void bin_zero(int16_t* data) {
  data[0] = int16_t(data[0] + data[1]);
  data[1] = 0;
}

void separation(int16_t* data) {
  const int half = fft_table_length / 2;
  for (int k = 1; k <= half - k; ++k) {
    const int p = BitReversed[k];
    separate(data, p, BitReversed[half - k], SinTable[p], SinTable[p + 1]);
  }
}

void real_fft(int16_t* data) {
  assert(fft_table_length >= 8 && SinTable && BitReversed && data);
  complex_stages(data);
  bin_zero(data);
  separation(data);
}

}  // namespace fft::plain
