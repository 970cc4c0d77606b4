#include "ui/freeze.h"

namespace freeze {

// Freeze mode is not entered yet, so there is no cursor to draw.
void draw_cursor(int16_t) {}

}  // namespace freeze
