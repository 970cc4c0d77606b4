// SPDX-License-Identifier: MIT
// Block conditioning: one captured block of unsigned 8-bit samples becomes the
// signed 16-bit input of the FFT: the 128 offset removed or the first or second
// difference taken (by gain_differences), each value multiplied by its window
// coefficient and shifted right by 7.
#pragma once

#include <cstdint>

namespace conditioning {

// Conditions n samples of block into fft_data with window_table. Returns the clip
// flag: 1 when any sample was at a converter limit (0 or 255), else 0.
int16_t condition_block(const uint8_t* block, int n);

// The same, one sample after another: what condition_block does on processors
// without AVX2 or with the vector paths off, and the reference its vector loops
// must match value for value.
int16_t condition_block_plain(const uint8_t* block, int n);

}  // namespace conditioning
