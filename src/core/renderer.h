// The spectrum renderer: 513 one-pixel bars in columns 64..576 from their top row
// down to row 380, written straight into VGA planes 2 and 3, only the pixels that
// change; with decay, peak tracking and the peak readout.
#pragma once

#include <cstdint>

namespace renderer {

constexpr int columns = 513;

extern int16_t column_height[columns];  // the bar top now on the screen, 100..380
extern int32_t* decay_power;            // 1024 held powers, allocated by allocate_buffers
extern int32_t peak_power;
extern int16_t peak_bin;
extern int16_t bar_height;

// 1024 * log2(v / 16) for v = 1..31, and -10000 for 0: the fraction of a power
// once it has been shifted into 0..31.
extern const int16_t log2_table[32];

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

// Every column at row 380 with no peak; decay_power is left to its owner (tests).
void reset();

}  // namespace renderer
