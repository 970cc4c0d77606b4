// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <iterator>

#include "dsp/fft.h"
#include "render/renderer_kernels.h"

#if VULY_VECTOR
#include <immintrin.h>

namespace renderer::avx2 {

namespace {

// The roots of w runs of eight slots side by side, from slot at[0], at[1], ...,
// all sixteen bit pairs: each step of a root waits on the one before, so that
// runs taken together keep the processor busy. The loops are unrolled whole, so
// that the runs stay in registers.
template <int w>
VULY_AVX2_INLINE void roots_of_runs(remembered_roots& kept, int32_t* values, const int* at) {
  __m256i power[w], rest[w], root[w];
#pragma GCC unroll 4
  for (int r = 0; r < w; ++r) {
    power[r] = rest[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + at[r]));
    root[r] = _mm256_setzero_si256();
  }
#pragma GCC unroll 16
  for (uint32_t b = 1u << 30; b != 0; b >>= 2) {
    const __m256i bit = _mm256_set1_epi32(int32_t(b));
#pragma GCC unroll 4
    for (int r = 0; r < w; ++r) {
      const __m256i trial = _mm256_add_epi32(root[r], bit);
      // rest >= trial
      const __m256i fits = _mm256_cmpeq_epi32(_mm256_max_epu32(rest[r], trial), rest[r]);
      rest[r] = _mm256_sub_epi32(rest[r], _mm256_and_si256(trial, fits));
      root[r] = _mm256_add_epi32(_mm256_srli_epi32(root[r], 1), _mm256_and_si256(bit, fits));
    }
  }
#pragma GCC unroll 4
  for (int r = 0; r < w; ++r) {
    const int k = at[r];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(kept.power + k), power[r]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(kept.root + k), root[r]);
    // A root r whose power is r * (r + 2) goes by Newton's loop (the product wraps
    // at the top of the range, where no power matches it).
    const __m256i one_below =
        _mm256_mullo_epi32(root[r], _mm256_add_epi32(root[r], _mm256_set1_epi32(2)));
    if (!_mm256_testz_si256(_mm256_cmpeq_epi32(one_below, power[r]), _mm256_set1_epi32(-1)))
      for (int i = k; i < k + 8; ++i) kept.root[i] = plain::newton_end(kept.power[i], kept.root[i]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + k),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kept.root + k)));
  }
}

// log2_table[16 + m] - 4096 for m = 0..15, as 32-bit words for the permutations.
constexpr std::array<int32_t, 16> upper_log2_words = [] {
  std::array<int32_t, 16> words{};
  for (int m = 0; m < 16; ++m) words[m] = log2_table[16 + m] - 4096;
  return words;
}();

// log_value for eight powers (each 0 or more) and their offsets. A power's
// float has as its exponent e the place of the highest bit, and in the four bits
// below it the next four bits of the power: the table's index 16 + m when the
// power is shifted into 16..31. A power below 16 takes the same entry, less 1024
// for each place it lies below 16 (log2_table[p] is log2_table[2p] - 1024), and
// 0 takes -10000.
VULY_AVX2_INLINE __m256i log_values_8(__m256i power, __m256i offset) {
  // Exact as a float below 2^24; above, the lowest eight bits, far below the five
  // that count, are cleared first, so that no rounding can carry into those.
  const __m256i large = _mm256_cmpgt_epi32(power, _mm256_set1_epi32(0xFFFFFF));
  const __m256i exact =
      _mm256_andnot_si256(_mm256_and_si256(large, _mm256_set1_epi32(0xFF)), power);
  // e * 16 + m; 0 for a power of 0.
  const __m256i key = _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(exact)), 19);
  // 1024 * (e - 127), the place of the highest bit in 1024ths: 4096 + 1024 *
  // halvings from 16 upwards.
  const __m256i place = _mm256_sub_epi32(
      _mm256_slli_epi32(_mm256_and_si256(key, _mm256_set1_epi32(~15)), 6),
      _mm256_set1_epi32(127 * 1024));
  const __m256i base = _mm256_max_epi32(place, _mm256_set1_epi32(4096));
  // The entry: m's word (bit 3 of m choosing the half), plus 4096 less 1024 per
  // place below 16, which a power of 0 takes as -5904 and so -10000.
  const __m256 upper_half = _mm256_castsi256_ps(_mm256_slli_epi32(key, 28));
  const auto* words = reinterpret_cast<const __m256i*>(upper_log2_words.data());
  const __m256i words_low = _mm256_loadu_si256(words);
  const __m256i words_high = _mm256_loadu_si256(words + 1);
  const __m256i word = _mm256_castps_si256(
      _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(words_low, key)),
                       _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(words_high, key)),
                       upper_half));
  const __m256i entry = _mm256_add_epi32(
      word, _mm256_max_epi32(_mm256_min_epi32(place, _mm256_set1_epi32(4096)),
                             _mm256_set1_epi32(-5904)));
  // The entry less the offset, wrapped in 16 bits.
  const __m256i difference =
      _mm256_srai_epi32(_mm256_slli_epi32(_mm256_sub_epi32(entry, offset), 16), 16);
  return _mm256_max_epi32(_mm256_add_epi32(base, difference), _mm256_setzero_si256());
}

}  // namespace

// Eight slots at a time: those whose powers are all as before at once, the others
// four runs together.
VULY_AVX2 void roots(remembered_roots& kept, int32_t* values, int n) {
  int changed[columns / 8];
  int count = 0;
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256i power = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + k));
    const __m256i* const last_power = reinterpret_cast<const __m256i*>(kept.power + k);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(power, _mm256_loadu_si256(last_power))) == -1)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + k),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kept.root + k)));
    else
      changed[count++] = k;
  }
  int i = 0;
  for (; i + 4 <= count; i += 4) roots_of_runs<4>(kept, values, changed + i);
  for (; i < count; ++i) roots_of_runs<1>(kept, values, changed + i);
  plain::roots_from(kept, values, k, n);
}

// Eight columns at a time where all eight have a bin, with no branch on the value:
// the top lands on a row picked at random by the spectrum, which no prediction
// follows.
VULY_AVX2 int16_t bar_tops(const int16_t* bins, const uint16_t* scales, const int32_t* values,
                           int16_t shift, int16_t* tops) {
  const __m128i count = _mm_cvtsi32_si128(shift);
  const __m256i none = _mm256_set1_epi32(-1);
  const __m256i over = _mm256_set1_epi32(bottom_row - top_row + 1);
  int16_t top = bottom_row;
  int k = 0, i = 0;
  for (; k + 8 <= columns; k += 8) {
    const __m256i b = _mm256_cvtepi16_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bins + k)));
    if (!_mm256_testz_si256(_mm256_cmpeq_epi32(b, none), none)) {
      top = plain::tops_from(bins, scales, values, shift, tops, k, k + 8, i, top);
      continue;
    }
    const __m256i scale = _mm256_cvtepu16_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(scales + k)));
    const __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
    // Above 280 the top is row 100: 380 - 281 + 1.
    const __m256i v =
        _mm256_min_epu32(_mm256_srl_epi32(_mm256_mullo_epi32(scale, value), count), over);
    const __m256i row =
        _mm256_add_epi32(_mm256_sub_epi32(_mm256_set1_epi32(bottom_row), v),
                         _mm256_and_si256(_mm256_cmpeq_epi32(v, over), _mm256_set1_epi32(1)));
    const __m128i rows =
        _mm_packs_epi32(_mm256_castsi256_si128(row), _mm256_extracti128_si256(row, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tops + k), rows);
    top = tops[k + 7];
    i += 8;
  }
  return plain::tops_from(bins, scales, values, shift, tops, k, columns, i, top);
}

// Eight columns at a time where all eight have a bin of their own whose index
// word can be read as the upper half of a 32-bit gather (b >= 1); the others one
// by one, in their places.
VULY_AVX2 void walk_all(column_walk& w, int32_t* values) {
  const __m256i one = _mm256_set1_epi32(1);
  remembered_elements& elements = *w.elements;
  if (elements.reversed != w.reversed || elements.length != fft::fft_table_length) {
    elements.reversed = w.reversed;
    elements.length = fft::fft_table_length;
    std::fill(std::begin(elements.bin), std::end(elements.bin), int16_t(-1));
  }
  int k = 0;
  for (; k + 8 <= columns; k += 8) {
    const __m128i bins = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.bins + k));
    const __m256i b = _mm256_cvtepi16_epi32(bins);
    // Any b < 1 (-1 for none, or bin 0) takes the plain steps.
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(one, b)) != 0) {
      for (int i = k; i < k + 8; ++i) plain::walk_column(w, values, i);
      continue;
    }
    __m256i* const element = reinterpret_cast<__m256i*>(elements.element + k);
    __m128i* const bin = reinterpret_cast<__m128i*>(elements.bin + k);
    __m256i j;
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(bins, _mm_loadu_si128(bin))) == 0xFFFF) {
      j = _mm256_loadu_si256(element);
    } else {
      // reversed[b] is the upper half of the word at reversed + b - 1.
      j = _mm256_srai_epi32(
          _mm256_i32gather_epi32(reinterpret_cast<const int*>(w.reversed - 1), b, 2), 16);
      _mm256_storeu_si256(element, j);
      _mm_storeu_si128(bin, bins);
    }
    // (re, im) of each bin as one word: the power is their madd, 2^31 when both
    // are -32768, which the power holds as INT32_MAX.
    const __m256i pair = _mm256_i32gather_epi32(reinterpret_cast<const int*>(w.data), j, 2);
    const __m256i power =
        _mm256_min_epu32(_mm256_madd_epi16(pair, pair), _mm256_set1_epi32(INT32_MAX));
    __m256i top = _mm256_max_epi32(power, _mm256_permute2x128_si256(power, power, 0x01));
    top = _mm256_max_epi32(top, _mm256_shuffle_epi32(top, 0x4E));
    top = _mm256_max_epi32(top, _mm256_shuffle_epi32(top, 0xB1));
    alignas(32) int32_t powers[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(powers), power);
    if (_mm256_cvtsi256_si32(top) > w.peak) {
      for (int i = 0; i < 8; ++i) {
        if (powers[i] > w.peak) {
          w.peak = powers[i];
          w.peak_at = w.bins[k + i];
        }
      }
    }
    __m256i value = power;
    if (w.log_axis) {
      const __m256i offset = _mm256_cvtepi16_epi32(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.offsets + k)));
      value = log_values_8(power, offset);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + w.with_bin), value);
    w.with_bin += 8;
  }
  plain::walk(w, values, k);
}

VULY_AVX2 void log_values(const int32_t* powers, const int16_t* offsets, int32_t* values,
                          int n) {
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256i power = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(powers + k));
    const __m256i offset =
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + k)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + k), log_values_8(power, offset));
  }
  for (; k < n; ++k) values[k] = plain::log_value(powers[k], offsets[k]);
}

// Eight columns at a time, the eight pixels of one byte, with no branch on the
// rows (SSE2, which every x86-64 has).
void find_bar_runs(const int16_t* old_tops, const int16_t* new_tops, int first_x,
                   int bytes_per_row, bar_runs& r) {
  assert(first_x % 8 == 0);  // eight columns from a multiple of 8 share a byte
  [[maybe_unused]] const auto in_area = [](int16_t top) {
    return top >= top_row && top <= bottom_row;
  };
  assert(std::all_of(old_tops, old_tops + columns, in_area));
  assert(std::all_of(new_tops, new_tops + columns, in_area));
  const __m128i bits = _mm_setr_epi16(0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01);
  const __m128i one = _mm_set1_epi16(1);
  const __m128i stride = _mm_set1_epi16(int16_t(bytes_per_row));
  int k = 0;
  for (; k + 8 <= columns; k += 8) {
    const __m128i old_top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old_tops + k));
    const __m128i new_top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(new_tops + k));
    const __m128i down = _mm_cmpgt_epi16(new_top, old_top);  // -1 where the pixels go to 0
    const __m128i start = _mm_min_epi16(old_top, new_top);
    // new - old there, old - new + 1 elsewhere.
    const __m128i count = _mm_add_epi16(_mm_sub_epi16(_mm_max_epi16(old_top, new_top), start),
                                        _mm_add_epi16(one, down));
    const __m128i offset = _mm_add_epi16(_mm_mullo_epi16(start, stride),
                                         _mm_set1_epi16(int16_t((first_x + k) >> 3)));
    const __m128i keep = _mm_xor_si128(_mm_and_si128(bits, down), _mm_set1_epi16(0xFF));
    const __m128i set = _mm_andnot_si128(down, bits);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.offset + k), offset);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.count + k), count);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(r.keep + k), _mm_packus_epi16(keep, keep));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(r.set + k), _mm_packus_epi16(set, set));
  }
  plain::find_bar_runs(old_tops, new_tops, first_x, bytes_per_row, r, k);
}

}  // namespace renderer::avx2

#endif
