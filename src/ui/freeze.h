// SPDX-License-Identifier: MIT
// Freeze mode: the display stops taking blocks, a cursor marks one bin of the
// frozen spectrum, a readout gives its frequency, amplitude, level and phase, and
// Enter writes the whole spectrum to a text file.
#pragma once

#include <cstdint>

namespace freeze {

// "Use H,J,K,L to move, Enter to save to disk, Space to continue."
extern const char* const help_text;

// Non-zero draws the cursor line in the column of cursor_bin, 0 erases it (the
// bar as the renderer drew it comes back). A cursor whose column lies off the
// axis is not drawn.
void draw_cursor(int16_t draw);
// The readout box (x 0..160, y 22..70) for cursor_bin, with the dB/octave gain.
void show_readout();
// Enter: asks for a file name and writes one line per bin: frequency, real and
// imaginary part.
void export_spectrum();

// Space: in and out of freeze mode.
void enter();
void leave();

// The freeze-mode keys (Enter, H, J, K, L, Home, End in either case); false for
// any other key.
bool handle_freeze_key(int16_t key);

// The cursor's frequency, cursor_bin * sample_rate / fft_length.
double cursor_frequency();

// The cursor's rules inside the frequency-axis keys.
void keep_cursor_left_of_right_edge();   // after Left has rebuilt the axis
void keep_cursor_right_of_left_edge();   // after Right or widening
void follow_cursor_to_the_right();       // narrowing, before the rebuild
void keep_cursor_off_bin_0();            // X, after the toggle
void redraw_status();                    // V: the help text and the readout

}  // namespace freeze
