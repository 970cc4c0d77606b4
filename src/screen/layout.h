// The screen layout: the two palettes, the frame, the information header and the
// two help pages.
#pragma once

namespace layout {

extern const char* const window_names[7];
// The name shown for a window number; numbers outside 0..6 build the Hamming
// window and are shown as such.
const char* window_name(int window_function);

void load_palette();
void load_mono_palette();
void draw_frame();
void draw_info_header();
void draw_help_page();
// draw_help_page when help_page is 1 or 2, else draw_info_header.
void draw_header_panel();

// One line of the information header on its own, over a cleared strip
// (170..470): the window line at y 38 and the gain line at y 50.
void draw_window_line();
void draw_gain_line();

}  // namespace layout
