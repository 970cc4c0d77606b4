// The amplitude axis: per-column tables that turn a bin's power into a bar height
// with one multiplication and one shift (and, logarithmic, one subtraction), and
// the labels left of the spectrum area.
#pragma once

#include <cstdint>

namespace amplitude_scale {

extern uint16_t column_scale[513];
extern int16_t column_offset[513];
extern int16_t scale_shift;

void build_log_amp_scale();
void build_linear_amp_scale();
void draw_amplitude_labels();

}  // namespace amplitude_scale
