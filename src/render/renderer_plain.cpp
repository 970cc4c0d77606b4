// SPDX-License-Identifier: MIT
#include <cassert>

#include "render/renderer_kernels.h"

namespace renderer::plain {

// The walk goes on from w's running state: values land from slot w.with_bin on and powers compete
// with the peak so far, so the vector walk can leave its last columns to this loop.
void walk(column_walk& w, int32_t* values, int from) {
  for (int k = from; k < columns; ++k) walk_column(w, values, k);
}

void walk_all(column_walk& w, int32_t* values) { walk(w, values, 0); }

void roots_from(remembered_roots& kept, int32_t* values, int from, int n) {
  assert(n <= columns);
  for (int k = from; k < n; ++k) {
    const int32_t power = values[k];
    // A power of 0 ends Newton's loop on root 1, not 0, so a zero-filled slot would not be a valid
    // pair.
    if (kept.power[k] != power) {
      kept.power[k] = power;
      kept.root[k] = newton_end(power, floor_root(uint32_t(power)));
    }
    values[k] = kept.root[k];
  }
}

void roots(remembered_roots& kept, int32_t* values, int n) { roots_from(kept, values, 0, n); }

int16_t bar_tops(const int16_t* bins, const uint16_t* scales, const int32_t* values,
                 int16_t shift, int16_t* tops) {
  // i advances only at columns with a bin; columns left of the first one take bottom_row.
  int i = 0;
  return tops_from(bins, scales, values, shift, tops, 0, columns, i, bottom_row);
}

void find_bar_runs(const int16_t* old_tops, const int16_t* new_tops, int first_x,
                   int bytes_per_row, bar_runs& r, int from) {
  for (int k = from; k < columns; ++k) {
    const int16_t old_top = old_tops[k], new_top = new_tops[k];
    assert(old_top >= top_row && old_top <= bottom_row);
    assert(new_top >= top_row && new_top <= bottom_row);
    const int x = first_x + k;
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    const int column = x >> 3;
    if (old_top < new_top) {  // the pixels between go to 0
      r.offset[k] = uint16_t(old_top * bytes_per_row + column);
      // From 200 to 203, rows 200 to 202 are cleared and row 203 stays lit as the new top.
      r.count[k] = int16_t(new_top - old_top);
      r.keep[k] = uint8_t(~bit);
      r.set[k] = 0;
    } else {  // to colour 12, the top itself included (a steady bar's only byte)
      r.offset[k] = uint16_t(new_top * bytes_per_row + column);
      // From 203 to 200 this gives 4 rows, the old top written again.
      r.count[k] = int16_t(old_top - new_top + 1);
      r.keep[k] = 0xFF;
      r.set[k] = bit;
    }
  }
}

}  // namespace renderer::plain
