// SPDX-License-Identifier: MIT
// The loops of block conditioning, one per form: the plain ones, sample after
// sample, and their AVX2 forms, which store the same values and return the same
// flag. conditioning.cpp chooses between them (platform/api/simd.h) and takes the
// first samples of a block itself.
#pragma once

#include <cstdint>

#include "platform/api/simd.h"

namespace conditioning {

// The converter's limits: a sample there may have been cut off.
inline int32_t at_limit(int32_t sample) { return (sample == 0) | (sample == 255); }

// y = (d * w) >> 7, the floor; the store keeps the low 16 bits, so a large
// difference under a large coefficient wraps rather than saturates.
inline int16_t windowed(int32_t d, int16_t w) { return int16_t((d * w) >> 7); }

// A form over samples from .. to - 1 of x with the coefficients w into out,
// returning whether one of them was at a limit. The differences act on the raw
// bytes, where the 128 offset cancels; they read back to x[from - 1] or
// x[from - 2].
using form_loop = int32_t (*)(const uint8_t* x, const int16_t* w, int16_t* out, int from, int to);

struct form_loops {
  form_loop offset_removed, first_difference, second_difference;
};

namespace plain {
int32_t offset_removed(const uint8_t* x, const int16_t* w, int16_t* out, int from, int to);
int32_t first_difference(const uint8_t* x, const int16_t* w, int16_t* out, int from, int to);
int32_t second_difference(const uint8_t* x, const int16_t* w, int16_t* out, int from, int to);
extern const form_loops loops;
}  // namespace plain

#if VULY_VECTOR
namespace avx2 {
extern const form_loops loops;
}  // namespace avx2
#endif

}  // namespace conditioning
