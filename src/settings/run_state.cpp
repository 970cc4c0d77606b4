// SPDX-License-Identifier: MIT
#include "settings/run_state.h"

namespace run_state {

// Defines the shared run-time state as plain globals and puts the whole of it back to its start
// values.
int16_t quit_requested = 0;
int16_t frozen = 0;
int16_t peak_display = 0;
int16_t help_page = 0;
int16_t mono_palette = 0;
int16_t cursor_bin = 0;
float max_frequency = 0.0f;

void reset() {
  quit_requested = frozen = peak_display = help_page = mono_palette = cursor_bin = 0;
  max_frequency = 0.0f;
}

}  // namespace run_state
