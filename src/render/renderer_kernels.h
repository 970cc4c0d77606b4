// SPDX-License-Identifier: MIT
// The renderer's loops over the columns: the plain ones, one column after
// another, with the one-column steps they are made of, and their vector forms
// (AVX2; SSE2 for the bar runs), which store exactly the values of the plain ones.
// renderer.cpp holds the pass: what it computes in which order, the caches kept
// from pass to pass, and the choice between the forms (platform/api/simd.h).
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>

#include "platform/api/simd.h"
#include "render/renderer.h"
#include "screen/layout.h"

namespace renderer {

// The rows of the spectrum area: a bar's top lies in top_row..bottom_row.
constexpr int16_t top_row = layout::top_row;
constexpr int16_t bottom_row = layout::bottom_row;

// The linear values of the columns, kept from pass to pass. A steady spectrum asks
// for the same roots pass after pass: each slot remembers its last power and root
// (a pair always holds a power and its root, so no pass can find a stale one), and
// eight slots whose powers are all as before take their roots from there.
struct remembered_roots {
  int32_t power[columns];
  int32_t root[columns];
};

// The element of each column's bin, kept from pass to pass by the vector walk: the
// bins stay while the settings do, and the table is a function of the length
// alone, so its address and the length name its contents.
struct remembered_elements {
  const int16_t* reversed = nullptr;
  int length = 0;
  int16_t bin[columns];
  int32_t element[columns];
};

// The value of a column's bin and the peak so far, as the pass takes them one
// column after another.
struct column_walk {
  const int16_t* bins;
  const int16_t* offsets;
  const int16_t* data;
  const int16_t* reversed;
  bool log_axis;
  remembered_elements* elements;
  int32_t peak = 0;
  int16_t peak_at = 0;
  int with_bin = 0;
};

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

namespace plain {

// ---- One column ----------------------------------------------------------------

inline int32_t bin_power(int16_t re, int16_t im) {
  // Both parts -32768 give 2^31, one more than the power can hold.
  const uint32_t power = uint32_t(re * re) + uint32_t(im * im);
  return power > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(power);
}

inline int32_t log_value(int32_t power, int16_t offset) {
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

// Newton's method from 32 as the root was first taken: up to 14 divisions.
inline int32_t newton_root(int32_t power) {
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
inline int32_t floor_root(uint32_t n) {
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
inline int32_t newton_end(int32_t power, int32_t floor) {
  // At the top of the range r * (r + 2) passes 2^31: unsigned, as in the vector loop.
  return uint32_t(power) == uint32_t(floor) * uint32_t(floor + 2) ? newton_root(power) : floor;
}

inline int32_t linear_value(int32_t power) {
  assert(power >= 0);
  return newton_end(power, floor_root(uint32_t(power)));
}

inline int16_t bar_top(uint16_t scale, int32_t value, int16_t shift) {
  const uint32_t v = (uint32_t(scale) * uint32_t(value)) >> shift;
  return v > uint32_t(layout::spectrum_height) ? top_row : int16_t(bottom_row - int16_t(v));
}

// Column k of the walk: its power, the peak, and its value in the next slot.
inline void walk_column(column_walk& w, int32_t* values, int k) {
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

// The tops of columns k .. end - 1, the first with a bin taking values[i]; a
// column without one repeats the top to its left.
inline int16_t tops_from(const int16_t* bins, const uint16_t* scales, const int32_t* values,
                         int16_t shift, int16_t* tops, int k, int end, int& i, int16_t top) {
  for (; k < end; ++k) {
    if (bins[k] != -1) top = bar_top(scales[k], values[i++], shift);
    tops[k] = top;
  }
  return top;
}

// ---- All columns ---------------------------------------------------------------

// The walk over columns from .. columns - 1.
void walk(column_walk& w, int32_t* values, int from);
void walk_all(column_walk& w, int32_t* values);

// linear_value of slots from .. n - 1 (n at most columns) in place, through the
// roots kept.
void roots_from(remembered_roots& kept, int32_t* values, int from, int n);
void roots(remembered_roots& kept, int32_t* values, int n);

// The bar tops of all columns from the values of those with a bin, in order. The
// last top is returned.
int16_t bar_tops(const int16_t* bins, const uint16_t* scales, const int32_t* values,
                 int16_t shift, int16_t* tops);

// The runs of columns from .. columns - 1, for the area's column 0 at pixel
// first_x of rows bytes_per_row bytes long.
void find_bar_runs(const int16_t* old_tops, const int16_t* new_tops, int first_x,
                   int bytes_per_row, bar_runs& r, int from);

}  // namespace plain

#if VULY_VECTOR
namespace avx2 {

// The same loops as plain's, eight columns at a time where they can.
void walk_all(column_walk& w, int32_t* values);
void roots(remembered_roots& kept, int32_t* values, int n);
int16_t bar_tops(const int16_t* bins, const uint16_t* scales, const int32_t* values,
                 int16_t shift, int16_t* tops);
void log_values(const int32_t* powers, const int16_t* offsets, int32_t* values, int n);
// With SSE2 alone, which every x86-64 has; first_x a multiple of 8.
void find_bar_runs(const int16_t* old_tops, const int16_t* new_tops, int first_x,
                   int bytes_per_row, bar_runs& r);

}  // namespace avx2
#endif

}  // namespace renderer
