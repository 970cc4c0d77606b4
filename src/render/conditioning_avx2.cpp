// SPDX-License-Identifier: MIT
#include "render/conditioning_kernels.h"

#if VULY_VECTOR
#include <immintrin.h>

namespace conditioning::avx2 {

namespace {

// Sixteen samples at a time, the same values as the plain loops: d fits 16 bits
// (at most 510 either way), and bits 7..22 of the 32-bit product d * w, which are
// the stored y, come from its low half (mullo) and its high half (mulhi).
VULY_AVX2 inline __m256i widened(const uint8_t* x) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x)));
}

template <int differences>
VULY_AVX2 int32_t vector_loop(const uint8_t* x, const int16_t* w, int16_t* out, int from, int to) {
  const __m256i limit = _mm256_set1_epi16(255);
  __m256i clip = _mm256_setzero_si256();
  int i = from;
  for (; i + 16 <= to; i += 16) {
    const __m256i sample = widened(x + i);
    clip = _mm256_or_si256(clip, _mm256_cmpeq_epi16(sample, _mm256_setzero_si256()));
    clip = _mm256_or_si256(clip, _mm256_cmpeq_epi16(sample, limit));
    __m256i d;
    if constexpr (differences == 0) {
      d = _mm256_sub_epi16(sample, _mm256_set1_epi16(128));
    } else if constexpr (differences == 1) {
      d = _mm256_sub_epi16(sample, widened(x + i - 1));
    } else {
      const __m256i previous = widened(x + i - 1);
      d = _mm256_sub_epi16(_mm256_add_epi16(sample, widened(x + i - 2)),
                           _mm256_add_epi16(previous, previous));
    }
    const __m256i coefficient = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i));
    const __m256i low = _mm256_mullo_epi16(d, coefficient);
    const __m256i high = _mm256_mulhi_epi16(d, coefficient);
    const __m256i y = _mm256_or_si256(_mm256_srli_epi16(low, 7), _mm256_slli_epi16(high, 9));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), y);
  }
  int32_t clipped = _mm256_testz_si256(clip, clip) ? 0 : 1;
  const form_loop rest = differences == 0   ? plain::offset_removed
                         : differences == 1 ? plain::first_difference
                                            : plain::second_difference;
  return clipped | rest(x, w, out, i, to);
}

}  // namespace

const form_loops loops = {vector_loop<0>, vector_loop<1>, vector_loop<2>};

}  // namespace conditioning::avx2

#endif
