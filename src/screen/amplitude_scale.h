// SPDX-License-Identifier: MIT
// The amplitude axis: per-column tables that turn a bin's power into a bar height
// with one multiplication and one shift (and, logarithmic, one subtraction), and
// the labels left of the spectrum area.
//
// The tables follow the frequency axis: each builder takes the bins that the
// columns show (frequency_axis::column_bin, -1 for a column that repeats its left
// neighbour) and puts the dB/octave gain, 0 dB at reference_frequency, into them.
#pragma once

#include <cstdint>

#include "screen/layout.h"

namespace amplitude_scale {

extern uint16_t column_scale[layout::columns];  // multiplies the column's value
extern int16_t column_offset[layout::columns];  // logarithmic: subtracted before
extern int16_t scale_shift;                     // the product's right shift, 0..31

// The logarithmic axis from base_db (bottom) to top_db (top), in tens of dB below
// full scale: bar height = (1024 log2(power) - offset) * scale >> shift.
void build_log_amp_scale(const int16_t* column_bin);
// The linear axis from 0 to max_amp of full scale: bar height = root(power) *
// scale >> shift.
void build_linear_amp_scale(const int16_t* column_bin);
// The labels and ticks left of the spectrum area for the axis in force.
void draw_amplitude_labels();

}  // namespace amplitude_scale
