// SPDX-License-Identifier: MIT
// The text entry field: a one-line input on the status line with an underscore
// cursor, for the prompts of the sampling rate, the settings file and the
// spectrum export.
#pragma once

#include <cstdint>

namespace text_entry {

// Edits the zero-terminated text in buffer (room for capacity bytes) in 8-pixel
// cells from (x, y), until Enter (the text stays) or Esc (the buffer is emptied).
// Letters are stored upper-cased; digits, the full stop, the backslash and the
// colon are the only other characters taken, and at most capacity - 1 of them.
void text_entry(char* buffer, int16_t capacity, int16_t x, int16_t y);

// Before a prompt: solid fill in the background colour, left and top
// justification, font 0 at size 1 in the text colour, and the status line cleared.
void prepare_status_line();

}  // namespace text_entry
