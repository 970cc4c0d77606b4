// The screen layout: where the spectrum area lies, the two palettes, the frame,
// the information header and the two help pages.
#pragma once

namespace layout {

// The spectrum area: columns 64 (column 0) to 576 (column 512), rows 100 to 380.
constexpr int columns = 513;
constexpr int first_column_x = 64;

// The seven windows of -W0 .. -W6, in that order.
extern const char* const window_names[7];
// The name shown for a window number; numbers outside 0..6 build the Hamming
// window and are shown as such.
const char* window_name(int window_function);

// The settings' colours into the DAC registers the drawing colours select:
// 0 background, 59 axis labels, 60 graph, 61 border, 62 text, 56 and 63 cursor.
void load_palette();
// Black, white and one grey in those registers.
void load_mono_palette();
// The frame rectangle (62, 98)-(578, 382) in colour 61.
void draw_frame();
// The header panel (rows 0..93, the status line included) cleared, then the
// sampling rate, FFT length, resolution, window, gain and its reference frequency.
void draw_info_header();
// The panel cleared, then help page help_page (1 or 2).
void draw_help_page();
// draw_help_page when help_page is 1 or 2, else draw_info_header.
void draw_header_panel();

// One line of the information header on its own, over a cleared strip
// (170..470): the window line at y 38 and the gain line at y 50.
void draw_window_line();
void draw_gain_line();

}  // namespace layout
