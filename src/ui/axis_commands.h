// SPDX-License-Identifier: MIT
// The frequency-axis keys: to the lowest and the highest frequency, shifting by an
// eighth of the span, widening and narrowing it by 2^(1/4) about its centre.
// Frequencies are worked out in double precision and stored back in the
// single-precision settings; each change ends with the axis rebuilt.
#pragma once

#include <cstdint>

namespace axis_commands {

// Home: the axis to its lowest frequency, if it is not there already.
void home();
// End: the axis to its highest frequency, half the sampling rate.
void end();
// Left and Right: an eighth of the span down or up, where there is room.
// Each returns true when the axis moved.
bool shift_down();
bool shift_up();
// Widening (while the zoom is above 1) and narrowing (while below 16). narrow
// calls before_rebuild between the new pan and zoom and the rebuild.
bool widen();
bool narrow(void (*before_rebuild)());

// The lowest bin of the axis: 1 on the logarithmic one, 0 on the linear one; and
// its frequency.
int16_t lowest_bin();
double lowest_frequency();
// The right edge that base_frequency and frequency_factor give now.
double right_edge();
// The base_frequency that puts frequency f at the right edge.
double base_for_right_edge(double f);

}  // namespace axis_commands
