// SPDX-License-Identifier: MIT
// The spectrum renderer: one-pixel bars in the spectrum area's 513 columns (64..576)
// from their top row
// down to row 380, written straight into VGA planes 2 and 3, only the pixels that
// change; with decay, peak tracking and the peak readout.
#pragma once

#include <cstdint>

#include "screen/layout.h"

namespace renderer {

constexpr int columns = layout::columns;

extern int16_t column_height[columns];  // the bar top now on the screen, 100..380
extern int32_t* decay_power;            // a held power per bin, for the largest length
extern int32_t peak_power;              // the largest power of the last pass
extern int16_t peak_bin;                // its bin, for the peak readout
extern int16_t bar_height;              // the last column's bar top

// 1024 * log2(v / 16) for v = 1..31, and -10000 for 0: the fraction of a power
// once it has been shifted into 0..31.
inline constexpr int16_t log2_table[32] = {
    -10000, -4096, -3072, -2473, -2048, -1718, -1449, -1221, -1024, -850, -694,
    -554,   -425,  -307,  -197,  -95,   0,     90,    174,   254,   330,  402,
    470,    536,   599,   659,   717,   773,   827,   879,   929,   977,
};

// decay_power for the bins of a count-point transform, all 0, in the data segment;
// every column_height at the bottom row. Once at start-up; "Unable to allocate
// enough memory for the buffers!" and exit code 1 when the segment is full.
void allocate_decay_power(int16_t count);

// The adapter set up for the bars: write mode 0 with every bit of the written
// byte, reads from plane 3, writes to planes 2 and 3 only. end_column_drawing puts
// the Map Mask back to all four planes, as the graphics layer expects.
void begin_column_drawing();
void end_column_drawing();
// One pass over all columns, with the peak readout when peak_display is on.
void render_pass();

// The renderer's conversions, one column's worth each (tests).
// re^2 + im^2, at most 2^31 - 1.
int32_t bin_power(int16_t re, int16_t im);
// 1024 * log2(power) less the offset, at least 0.
int32_t log_value(int32_t power, int16_t offset);
// The integer square root by Newton's method from 32: floor(sqrt) or one more.
int32_t linear_value(int32_t power);
// The bar top for a scaled value: 380 - v, and 100 for any v beyond 280.
int16_t bar_top(uint16_t scale, int32_t value, int16_t shift);
// log_value of n powers with their offsets, eight at a time as the pass takes
// them where the processor can (tests).
void log_values(const int32_t* powers, const int16_t* offsets, int32_t* values, int n);
// linear_value of n powers (n at most 513) in place, as the pass takes them: a run
// of eight whose powers are all as the last call left them takes the roots kept
// from then (tests).
void linear_values(int32_t* values, int n);

// Every column at row 380 with no peak, and nothing kept from the passes before
// (the roots of the powers, where the bins' elements lie); decay_power is left to
// its owner (tests).
void reset();

}  // namespace renderer
