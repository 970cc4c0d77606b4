#include "render/conditioning.h"

#include <cassert>

#include "settings/settings.h"
#include "platform/api/cpu.h"
#include "dsp/fft.h"
#include "dsp/window.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VULY_AVX2 __attribute__((target("avx2")))
#endif

namespace conditioning {

namespace {

// The converter's limits: a sample there may have been cut off.
inline int32_t at_limit(int32_t sample) { return (sample == 0) | (sample == 255); }

// y = (d * w) >> 7, the floor; the store keeps the low 16 bits, so a large
// difference under a large coefficient wraps rather than saturates.
inline int16_t windowed(int32_t d, int16_t w) { return int16_t((d * w) >> 7); }

// The three forms over samples from .. to - 1, each returning whether one of them
// was at a limit. The differences act on the raw bytes, where the 128 offset cancels.
using form_loop = int32_t (*)(const uint8_t* x, const int16_t* w, int16_t* out, int from, int to);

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
    out[i] = windowed(int32_t(x[i]) - 2 * int32_t(x[i - 1]) + x[i - 2], w[i]);
  }
  return clip;
}

struct form_loops {
  form_loop offset_removed, first_difference, second_difference;
};

constexpr form_loops plain_loops = {offset_removed, first_difference, second_difference};

#if defined(__x86_64__)

// Sixteen samples at a time, the same values as the loops above: d fits 16 bits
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
  const form_loop rest = differences == 0   ? offset_removed
                         : differences == 1 ? first_difference
                                            : second_difference;
  return clipped | rest(x, w, out, i, to);
}

constexpr form_loops vector_loops = {vector_loop<0>, vector_loop<1>, vector_loop<2>};

const form_loops& chosen_loops() {
  return cpu::has_avx2() ? vector_loops : plain_loops;
}

#else

const form_loops& chosen_loops() { return plain_loops; }

#endif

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
  return condition(plain_loops, block, n);
}

}  // namespace conditioning
