// SPDX-License-Identifier: MIT
// The run-time state that several rooms share: what the user has switched on or
// moved to while the program runs. None of it is saved; each starts at 0.
//
// Flags are signed 16-bit values toggled between 0 and 1; readers treat any
// non-zero value as on.
#pragma once

#include <cstdint>

namespace run_state {

extern int16_t quit_requested;  // Ctrl-Break was pressed; the main loop ends
extern int16_t frozen;          // freeze mode: no new blocks, the cursor shown
extern int16_t peak_display;    // the peak-frequency readout is on
extern int16_t help_page;       // header panel: 0 information, 1 and 2 the help pages
extern int16_t mono_palette;    // the black-and-white palette is in force
extern int16_t cursor_bin;      // the FFT bin under the freeze cursor
extern float max_frequency;     // Hz at the right edge of the frequency axis

// Everything back to 0 (tests).
void reset();

}  // namespace run_state
