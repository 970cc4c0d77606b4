// SPDX-License-Identifier: MIT
// The screen layout: where everything lies on the 640x480 screen and which
// drawing colour means what; the two palettes, the frame, the information header
// and the two help pages. Every room that draws takes its places from here.
#pragma once

namespace layout {

// The whole screen: x 0..639, y 0..479, and a row of 80 bytes in each plane.
constexpr int right_x = 639;
constexpr int bottom_y = 479;
constexpr int bytes_per_row = (right_x + 1) / 8;

// The spectrum area: columns 64 (column 0) to 576 (column 512); a bar stands on
// row 380 and reaches at most row 100, 280 rows up.
constexpr int columns = 513;
constexpr int first_column_x = 64;
constexpr int top_row = 100;
constexpr int bottom_row = 380;
constexpr int spectrum_height = bottom_row - top_row;

// The frame, two pixels outside the spectrum area: (62, 98)-(578, 382).
constexpr int frame_left = first_column_x - 2;
constexpr int frame_top = top_row - 2;
constexpr int frame_right = first_column_x + columns + 1;
constexpr int frame_bottom = bottom_row + 2;

// The header panel, rows 0..93, whose last eight rows are the status line, where
// the prompts ask and the messages show; text there is centred on x 320.
constexpr int header_bottom = 93;
constexpr int status_line_y = 86;
constexpr int status_line_bottom = header_bottom;
constexpr int centre_x = 320;

// The freeze readout at the header's left: four lines, 12 rows apart.
constexpr int readout_left = 0;
constexpr int readout_top = 22;
constexpr int readout_right = 160;
constexpr int readout_bottom = 70;
constexpr int readout_line_step = 12;

// The peak readout on the bottom text line: "Peak at         Hz" from x 496, the
// frequency written into its gap at x 560..623.
constexpr int peak_y = 470;
constexpr int peak_bottom = 477;
constexpr int peak_label_x = 496;
constexpr int peak_value_x = 560;
constexpr int peak_value_right = 623;

// The drawing colours by what they draw; each is the DAC register that the
// palettes load with the colour of the same name.
constexpr int background_color = 0;
constexpr int cursor_upper_color = 56;  // the cursor above the bar
constexpr int axis_label_color = 59;
constexpr int graph_color = 60;
constexpr int border_color = 61;        // the frame and the ticks
constexpr int text_color = 62;
constexpr int cursor_lower_color = 63;  // the cursor over the bar

// The seven windows of -W0 .. -W6, in that order.
extern const char* const window_names[7];
// The name shown for a window number; numbers outside 0..6 build the Hamming
// window and are shown as such.
const char* window_name(int window_function);

// The settings' colours into the DAC registers of the drawing colours.
void load_palette();
// Black, white and one grey (the cursor above the bar) in those registers.
void load_mono_palette();
// The frame rectangle in the border colour.
void draw_frame();
// The header panel (the status line included) cleared, then the sampling rate,
// FFT length, resolution, window, gain and its reference frequency.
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
