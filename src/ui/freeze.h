// Freeze mode: the cursor, its readout and the spectrum export.
#pragma once

#include <cstdint>

namespace freeze {

// Non-zero draws the cursor line, 0 erases it.
void draw_cursor(int16_t draw);

}  // namespace freeze
