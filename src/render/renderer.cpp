#include "render/renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "settings/settings.h"
#include "settings/shutdown.h"
#include "dsp/fft.h"
#include "platform/api/dos.h"
#include "platform/api/cpu.h"
#include "platform/api/video.h"
#include "screen/amplitude_scale.h"
#include "screen/frequency_axis.h"
#include "screen/graphics.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VULY_AVX2 __attribute__((target("avx2")))
#define VULY_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#endif

namespace renderer {

int16_t column_height[columns];
int32_t* decay_power = nullptr;
int32_t peak_power = 0;
int16_t peak_bin = 0;
int16_t bar_height = 380;

const int16_t log2_table[32] = {
    -10000, -4096, -3072, -2473, -2048, -1718, -1449, -1221, -1024, -850, -694,
    -554,   -425,  -307,  -197,  -95,   0,     90,    174,   254,   330,  402,
    470,    536,   599,   659,   717,   773,   827,   879,   929,   977,
};

namespace {

constexpr uint16_t sequencer_index = 0x3C4;
constexpr uint16_t sequencer_data = 0x3C5;
constexpr uint16_t graphics_index = 0x3CE;
constexpr uint16_t graphics_data = 0x3CF;

constexpr int16_t top_row = 100;
constexpr int16_t bottom_row = 380;
constexpr int first_x = 64;
constexpr int bytes_per_row = 80;

void set_graphics_register(uint8_t index, uint8_t value) {
  dos::port_out(graphics_index, index);
  dos::port_out(graphics_data, value);
}

void set_map_mask(uint8_t planes) {
  dos::port_out(sequencer_index, 0x02);  // Map Mask
  dos::port_out(sequencer_data, planes);
}

// Newton's method from 32 as the root was first taken: up to 14 divisions.
int32_t newton_root(int32_t power) {
  int32_t root = 32;
  int32_t quotient = 0;
  // The loop stops at a root of 1 at the latest, before a division by 0 could come.
  do {
    quotient = power / root;
    root = (root + quotient) >> 1;
  } while (root - quotient > 1 || quotient - root > 1);
  return root;
}

// floor(sqrt(n)), a bit pair at a time from the highest that n has, with no
// division.
int32_t floor_root(uint32_t n) {
  uint32_t root = 0;
  const int top_pair = (int(std::bit_width(n | 1)) - 1) & ~1;
  for (uint32_t bit = 1u << top_pair; bit != 0; bit >>= 2) {
    const uint32_t trial = root + bit;
    const uint32_t fits = n >= trial ? ~0u : 0u;
    n -= trial & fits;
    root = (root >> 1) + (bit & fits);
  }
  return int32_t(root);
}

// Newton's method ends on floor(sqrt(power)) for every power but some of the
// form (r + 1)^2 - 1, where it may end one above, on r + 1 (checked for every
// power from 0 to 2^31 - 1). Only those take the loop.
int32_t newton_end(int32_t power, int32_t floor) {
  // At the top of the range r * (r + 2) passes 2^31: unsigned, as in the vector loop.
  return uint32_t(power) == uint32_t(floor) * uint32_t(floor + 2) ? newton_root(power) : floor;
}

// The linear values of n powers (each 0 or more), in place. A steady spectrum
// asks for the same roots pass after pass: each slot remembers its last power
// and root (a pair always holds a power and its root, so no pass can find a
// stale one), and eight slots whose powers are all as before take their roots
// from there.
struct remembered_roots {
  int32_t power[columns];
  int32_t root[columns];
};
remembered_roots last = [] {
  remembered_roots silent{};
  std::fill(std::begin(silent.root), std::end(silent.root), linear_value(0));
  return silent;
}();

using root_loop = void (*)(int32_t* values, int n);

// Slots from .. n - 1, one at a time.
void plain_roots_from(int32_t* values, int from, int n) {
  assert(n <= columns);
  for (int k = from; k < n; ++k) {
    const int32_t power = values[k];
    if (last.power[k] != power) {
      last.power[k] = power;
      last.root[k] = newton_end(power, floor_root(uint32_t(power)));
    }
    values[k] = last.root[k];
  }
}

void plain_roots(int32_t* values, int n) { plain_roots_from(values, 0, n); }

#if defined(__x86_64__)

// The roots of w runs of eight slots side by side, from slot at[0], at[1], ...,
// all sixteen bit pairs: each step of a root waits on the one before, so that
// runs taken together keep the processor busy. The loops are unrolled whole, so
// that the runs stay in registers.
template <int w>
VULY_AVX2_INLINE void roots_of_runs(int32_t* values, const int* at) {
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
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(last.power + k), power[r]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(last.root + k), root[r]);
    // A root r whose power is r * (r + 2) goes by Newton's loop (the product wraps
    // at the top of the range, where no power matches it).
    const __m256i one_below =
        _mm256_mullo_epi32(root[r], _mm256_add_epi32(root[r], _mm256_set1_epi32(2)));
    if (!_mm256_testz_si256(_mm256_cmpeq_epi32(one_below, power[r]), _mm256_set1_epi32(-1)))
      for (int i = k; i < k + 8; ++i) last.root[i] = newton_end(last.power[i], last.root[i]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + k),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last.root + k)));
  }
}

// Eight slots at a time: those whose powers are all as before at once, the others
// four runs together.
VULY_AVX2 void vector_roots(int32_t* values, int n) {
  int changed[columns / 8];
  int count = 0;
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256i power = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + k));
    const __m256i* const last_power = reinterpret_cast<const __m256i*>(last.power + k);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(power, _mm256_loadu_si256(last_power))) == -1)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + k),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last.root + k)));
    else
      changed[count++] = k;
  }
  int i = 0;
  for (; i + 4 <= count; i += 4) roots_of_runs<4>(values, changed + i);
  for (; i < count; ++i) roots_of_runs<1>(values, changed + i);
  plain_roots_from(values, k, n);
}

root_loop chosen_roots() { return cpu::has_avx2() ? vector_roots : plain_roots; }

#else

root_loop chosen_roots() { return plain_roots; }

#endif

int32_t saturate_to_int32(double x) {
  if (x >= 2147483647.0) return INT32_MAX;
  if (x > -2147483648.0) return int32_t(x);
  return INT32_MIN;  // and a held power that is no number
}

// The runs that move the top of the bar in each column from its old row to its
// new one. The byte read returns plane 3; the byte written goes to planes 2 and
// 3, so the column's pixel becomes colour 12 or 0 and the other seven pixels of
// the byte, whose plane-2 and plane-3 bits are equal there, keep their colours.
// Rows 100..380 lie far from the end of the segment: no run wraps in 16 bits.
struct bar_runs {
  uint16_t offset[columns];
  int16_t count[columns];
  uint8_t keep[columns];
  uint8_t set[columns];
};

// Columns from `from` to the last, one at a time.
void plain_bar_runs_from(const int16_t* old_tops, const int16_t* new_tops, bar_runs& r, int from) {
  for (int k = from; k < columns; ++k) {
    const int16_t old_top = old_tops[k], new_top = new_tops[k];
    assert(old_top >= top_row && old_top <= bottom_row);
    assert(new_top >= top_row && new_top <= bottom_row);
    const int x = first_x + k;
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    const int column = x >> 3;
    if (old_top < new_top) {  // the pixels between go to 0
      r.offset[k] = uint16_t(old_top * bytes_per_row + column);
      r.count[k] = int16_t(new_top - old_top);
      r.keep[k] = uint8_t(~bit);
      r.set[k] = 0;
    } else {  // to colour 12, the top itself included (a steady bar's only byte)
      r.offset[k] = uint16_t(new_top * bytes_per_row + column);
      r.count[k] = int16_t(old_top - new_top + 1);
      r.keep[k] = 0xFF;
      r.set[k] = bit;
    }
  }
}

#if defined(__x86_64__)

// Eight columns at a time, the eight pixels of one byte, with no branch on the
// rows (SSE2, which every x86-64 has).
void find_bar_runs(const int16_t* old_tops, const int16_t* new_tops, bar_runs& r) {
  static_assert(first_x % 8 == 0, "eight columns from a multiple of 8 share a byte");
  [[maybe_unused]] const auto in_area = [](int16_t top) {
    return top >= top_row && top <= bottom_row;
  };
  assert(std::all_of(old_tops, old_tops + columns, in_area));
  assert(std::all_of(new_tops, new_tops + columns, in_area));
  const __m128i bits = _mm_setr_epi16(0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01);
  const __m128i one = _mm_set1_epi16(1);
  int k = 0;
  for (; k + 8 <= columns; k += 8) {
    const __m128i old_top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(old_tops + k));
    const __m128i new_top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(new_tops + k));
    const __m128i down = _mm_cmpgt_epi16(new_top, old_top);  // -1 where the pixels go to 0
    const __m128i start = _mm_min_epi16(old_top, new_top);
    // new - old there, old - new + 1 elsewhere.
    const __m128i count = _mm_add_epi16(_mm_sub_epi16(_mm_max_epi16(old_top, new_top), start),
                                        _mm_add_epi16(one, down));
    const __m128i offset =
        _mm_add_epi16(_mm_mullo_epi16(start, _mm_set1_epi16(bytes_per_row)),
                      _mm_set1_epi16(int16_t((first_x + k) >> 3)));
    const __m128i keep = _mm_xor_si128(_mm_and_si128(bits, down), _mm_set1_epi16(0xFF));
    const __m128i set = _mm_andnot_si128(down, bits);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.offset + k), offset);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.count + k), count);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(r.keep + k), _mm_packus_epi16(keep, keep));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(r.set + k), _mm_packus_epi16(set, set));
  }
  plain_bar_runs_from(old_tops, new_tops, r, k);
}

#else

void find_bar_runs(const int16_t* old_tops, const int16_t* new_tops, bar_runs& r) {
  plain_bar_runs_from(old_tops, new_tops, r, 0);
}

#endif

void draw_peak_readout() {
  using namespace graphics;
  const core::Settings& s = core::settings;
  char text[32];
  setfillstyle(SOLID_FILL, 0);
  settextjustify(LEFT_TEXT, TOP_TEXT);
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
  setcolor(62);
  // Into the gap of "Peak at         Hz".
  std::snprintf(text, sizeof text, "%7.1f", double(s.sample_rate) * peak_bin / s.fft_length);
  bar(560, 470, 623, 477);
  outtextxy(560, 470, text);
}

}  // namespace

int32_t bin_power(int16_t re, int16_t im) {
  // Both parts -32768 give 2^31, one more than the power can hold.
  const uint32_t power = uint32_t(re * re) + uint32_t(im * im);
  return power > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(power);
}

int32_t log_value(int32_t power, int16_t offset) {
  assert(power >= 0);
  // 1024 per halving that brings the power into 0..31, whose fraction the table
  // gives; 4096 stands for the 16 that the table's entries are relative to.
  const int halvings = std::max(0, int(std::bit_width(uint32_t(power))) - 5);
  int32_t acc = 4096 + 1024 * halvings;
  power >>= halvings;
  // The difference wraps in 16 bits.
  acc += int16_t(uint16_t(log2_table[power]) - uint16_t(offset));
  return acc < 0 ? 0 : acc;
}

int32_t linear_value(int32_t power) {
  assert(power >= 0);
  return newton_end(power, floor_root(uint32_t(power)));
}

int16_t bar_top(uint16_t scale, int32_t value, int16_t shift) {
  const uint32_t v = (uint32_t(scale) * uint32_t(value)) >> shift;
  return v > 280 ? top_row : int16_t(bottom_row - int16_t(v));
}

void allocate_decay_power(int16_t count) {
  const int bins = count / 2;
  decay_power = static_cast<int32_t*>(shutdown::allocate_or_fail(4u * uint32_t(bins)));
  for (int16_t& height : column_height) height = bottom_row;
  for (int bin = 0; bin < bins; ++bin) decay_power[bin] = 0;
}

void begin_column_drawing() {
  set_graphics_register(0x01, 0x00);  // Enable Set/Reset: the written data reaches the planes
  set_graphics_register(0x03, 0x00);  // Data Rotate/Function Select: no rotation, replace
  set_graphics_register(0x04, 0x03);  // Read Map Select: a read returns plane 3
  // Graphics Mode, read back first: write mode 0 and read mode 0, bits 4 to 6 kept.
  dos::port_out(graphics_index, 0x05);
  const uint8_t mode = dos::port_in(graphics_data);
  dos::port_out(graphics_data, uint8_t(mode & 0x70));
  set_graphics_register(0x08, 0xFF);  // Bit Mask: every bit from the written byte
  set_map_mask(0x0C);                 // planes 2 and 3 only
}

void end_column_drawing() { set_map_mask(0x0F); }

namespace {

// The value of a column's bin and the peak so far, as the pass takes them one
// column after another.
struct column_walk {
  const int16_t* bins;
  const int16_t* offsets;
  const int16_t* data;
  const int16_t* reversed;
  bool log_axis;
  int32_t peak = 0;
  int16_t peak_at = 0;
  int with_bin = 0;
};

void walk_column(column_walk& w, int32_t* values, int k) {
  const int16_t b = w.bins[k];
  if (b == -1) return;
  const int16_t j = w.reversed[b];
  const int32_t power = bin_power(w.data[j], w.data[j + 1]);
  // Strictly larger: of equal powers the leftmost column's bin wins.
  if (power > w.peak) {
    w.peak = power;
    w.peak_at = b;
  }
  values[w.with_bin++] = w.log_axis ? log_value(power, w.offsets[k]) : power;
}

void plain_walk(column_walk& w, int32_t* values, int from) {
  for (int k = from; k < columns; ++k) walk_column(w, values, k);
}

using walk_loop = void (*)(column_walk& w, int32_t* values);

void plain_walk_all(column_walk& w, int32_t* values) { plain_walk(w, values, 0); }

// The bar tops of all columns from the values of those with a bin, in order; a
// column without one repeats the top to its left. The last top is returned.
using tops_loop = int16_t (*)(const int16_t* bins, const uint16_t* scales, const int32_t* values,
                              int16_t shift, int16_t* tops);

// Columns k .. end - 1, the first with a bin taking values[i].
int16_t plain_tops_from(const int16_t* bins, const uint16_t* scales, const int32_t* values,
                        int16_t shift, int16_t* tops, int k, int end, int& i, int16_t top) {
  for (; k < end; ++k) {
    if (bins[k] != -1) top = bar_top(scales[k], values[i++], shift);
    tops[k] = top;
  }
  return top;
}

int16_t plain_tops(const int16_t* bins, const uint16_t* scales, const int32_t* values,
                   int16_t shift, int16_t* tops) {
  int i = 0;
  return plain_tops_from(bins, scales, values, shift, tops, 0, columns, i, bottom_row);
}

#if defined(__x86_64__)

// Eight columns at a time where all eight have a bin, with no branch on the value:
// the top lands on a row picked at random by the spectrum, which no prediction
// follows.
VULY_AVX2 int16_t vector_tops(const int16_t* bins, const uint16_t* scales,
                              const int32_t* values, int16_t shift, int16_t* tops) {
  const __m128i count = _mm_cvtsi32_si128(shift);
  const __m256i none = _mm256_set1_epi32(-1);
  const __m256i over = _mm256_set1_epi32(281);
  int16_t top = bottom_row;
  int k = 0, i = 0;
  for (; k + 8 <= columns; k += 8) {
    const __m256i b = _mm256_cvtepi16_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bins + k)));
    if (!_mm256_testz_si256(_mm256_cmpeq_epi32(b, none), none)) {
      top = plain_tops_from(bins, scales, values, shift, tops, k, k + 8, i, top);
      continue;
    }
    const __m256i scale = _mm256_cvtepu16_epi32(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(scales + k)));
    const __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
    // Above 280 the top is row 100: 380 - 281 + 1.
    const __m256i v = _mm256_min_epu32(_mm256_srl_epi32(_mm256_mullo_epi32(scale, value), count), over);
    const __m256i row = _mm256_add_epi32(_mm256_sub_epi32(_mm256_set1_epi32(bottom_row), v),
                                         _mm256_and_si256(_mm256_cmpeq_epi32(v, over), _mm256_set1_epi32(1)));
    const __m128i rows = _mm_packs_epi32(_mm256_castsi256_si128(row), _mm256_extracti128_si256(row, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tops + k), rows);
    top = tops[k + 7];
    i += 8;
  }
  return plain_tops_from(bins, scales, values, shift, tops, k, columns, i, top);
}

tops_loop chosen_tops() { return cpu::has_avx2() ? vector_tops : plain_tops; }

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

// The element of each column's bin, kept from pass to pass: the bins stay while the
// settings do, and the table is a function of the length alone, so its address
// and the length name its contents.
struct remembered_elements {
  const int16_t* reversed = nullptr;
  int length = 0;
  int16_t bin[columns];
  int32_t element[columns];
};
remembered_elements elements;

// Eight columns at a time where all eight have a bin of their own whose index
// word can be read as the upper half of a 32-bit gather (b >= 1); the others one
// by one, in their places.
VULY_AVX2 void vector_walk(column_walk& w, int32_t* values) {
  const __m256i one = _mm256_set1_epi32(1);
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
      for (int i = k; i < k + 8; ++i) walk_column(w, values, i);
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
  plain_walk(w, values, k);
}

walk_loop chosen_walk() { return cpu::has_avx2() ? vector_walk : plain_walk_all; }

VULY_AVX2 void vector_log_values(const int32_t* powers, const int16_t* offsets, int32_t* values,
                                 int n) {
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256i power = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(powers + k));
    const __m256i offset =
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + k)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(values + k), log_values_8(power, offset));
  }
  for (; k < n; ++k) values[k] = log_value(powers[k], offsets[k]);
}

#else

walk_loop chosen_walk() { return plain_walk_all; }
tops_loop chosen_tops() { return plain_tops; }

#endif

}  // namespace

void render_pass() {
  const core::Settings& s = core::settings;
  const int16_t* const bins = frequency_axis::column_bin;
  const uint16_t* const scales = amplitude_scale::column_scale;
  const int16_t* const offsets = amplitude_scale::column_offset;
  const int16_t shift = amplitude_scale::scale_shift;
  const int16_t* const data = fft::fft_data;
  const int16_t* const reversed = fft::BitReversed;
  // Read once: the frame-buffer stores in the loop could otherwise alias them.
  const bool log_axis = s.log_amp_scale != 0;
  const bool decay = s.decay_mode != 0;
  const bool holding = core::frozen != 0;  // while frozen the held powers stay
  const double decay_factor = s.decay_factor;
  assert(shift >= 0 && shift <= 31);
  assert(data != nullptr && reversed != nullptr);
  assert(!decay || decay_power != nullptr);

  begin_column_drawing();
  int32_t peak = 0;
  int16_t peak_at = 0;
  int16_t top = bottom_row;
  // All the bar tops first, then all the pixels: apart, each loop keeps its own
  // values in registers, where one loop holding both spills them column by column.
  int16_t tops[columns];
  // Powers first, the roots of them all at once (for the linear axis), then the
  // tops.
  int32_t values[columns];  // one for each column with a bin of its own, in order
  int with_bin = 0;
  if (decay) {
    for (int k = 0; k < columns; ++k) {
      // A column without a bin of its own repeats the bar to its left.
      const int16_t b = bins[k];
      if (b != -1) {
        assert(b >= 0 && b < fft::fft_table_length / 2);
        const int16_t j = reversed[b];
        int32_t power = bin_power(data[j], data[j + 1]);
        int32_t held = decay_power[b];
        if (!holding) held = saturate_to_int32(std::floor(held * decay_factor));
        if (power < held) power = held;
        decay_power[b] = power;
        // Strictly larger: of equal powers the leftmost column's bin wins.
        if (power > peak) {
          peak = power;
          peak_at = b;
        }
        values[with_bin++] = log_axis ? log_value(power, offsets[k]) : power;
      }
    }
  } else {
    column_walk walk{bins, offsets, data, reversed, log_axis};
    chosen_walk()(walk, values);
    peak = walk.peak;
    peak_at = walk.peak_at;
    with_bin = walk.with_bin;
  }
  if (!log_axis) chosen_roots()(values, with_bin);
  top = chosen_tops()(bins, scales, values, shift, tops);
  bar_runs runs;
  find_bar_runs(column_height, tops, runs);
  video::video_modify_runs({runs.offset, runs.count, runs.keep, runs.set, columns}, bytes_per_row);
  std::copy(std::begin(tops), std::end(tops), std::begin(column_height));

  end_column_drawing();
  peak_power = peak;
  peak_bin = peak_at;
  bar_height = top;
  if (core::peak_display) draw_peak_readout();
}

void log_values(const int32_t* powers, const int16_t* offsets, int32_t* values, int n) {
#if defined(__x86_64__)
  if (cpu::has_avx2()) {
    vector_log_values(powers, offsets, values, n);
    return;
  }
#endif
  for (int k = 0; k < n; ++k) values[k] = log_value(powers[k], offsets[k]);
}

void linear_values(int32_t* values, int n) { chosen_roots()(values, n); }

void reset() {
  std::fill(std::begin(column_height), std::end(column_height), bottom_row);
  peak_power = 0;
  peak_bin = 0;
  bar_height = bottom_row;
}

}  // namespace renderer
