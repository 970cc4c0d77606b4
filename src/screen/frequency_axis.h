// SPDX-License-Identifier: MIT
// The frequency axis: which FFT bin each of the spectrum area's columns shows, on
// a linear or logarithmic axis with pan (base_frequency) and zoom
// (frequency_factor), and the labels under the spectrum area.
#pragma once

#include <cstdint>

#include "screen/layout.h"

namespace frequency_axis {

// The bin of column c, or -1: repeat the bar to the left.
extern int16_t column_bin[layout::columns];

// Clamps the pan and zoom, fills column_bin, sets max_frequency, rebuilds the
// amplitude tables and draws the frequency labels.
void build_frequency_axis();
void draw_frequency_labels();

}  // namespace frequency_axis
