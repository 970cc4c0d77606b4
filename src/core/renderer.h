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

void begin_column_drawing();
void end_column_drawing();
// One pass over all columns, with the peak readout when peak_display is on.
void render_pass();

}  // namespace renderer
