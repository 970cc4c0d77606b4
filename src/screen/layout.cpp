// SPDX-License-Identifier: MIT
#include "screen/layout.h"

#include <cstdarg>
#include <cstdio>

#include "screen/graphics.h"
#include "settings/run_state.h"
#include "settings/settings.h"

namespace layout {

// Draws the header panel above the spectrum, the frame around it, and loads the DAC colours they
// are shown in. The panel shows either a help page or the information header, chosen by
// run_state::help_page; the header's values are read from core::settings on each draw. Full
// redraws clear the whole panel first, while the window and gain lines can also be replaced
// singly. Text goes through the graphics layer's shared state, so style, justification and colour
// must be set before a line is put out.
const char* const window_names[7] = {
    "Hamming", "Hanning", "Blackman", "Gaussian", "Welch", "Parzen", "Rectangular",
};

namespace {

struct help_line {
  int x, y;
  const char* text;
};

// Two columns with rows 12 pixels apart. The longest left entry has 35 characters, 280 pixels from
// x = 20, so it ends at 299, clear of the column at 340.
constexpr help_line help_page_1[] = {
    {20, 2, "    'X' Toggle log/linear frequency"},
    {20, 14, "    'Y' Toggle log/linear amplitude"},
    {20, 26, "    'P' Toggle peak display mode"},
    {20, 38, "  <num> 0/3/6/9/12 dB/octave gain"},
    {20, 50, "    'D' Toggle decay mode"},
    {20, 62, "'+'/'-' Inc./dec. decay speed"},
    {20, 74, "<SPACE> Freeze display"},
    {340, 2, "    'W' Switch windowing function"},
    {340, 14, "    'R' Change the sampling rate"},
    {340, 26, "    'F' Change the FFT length"},
    {340, 38, "    'S' Save state to INI file"},
    {340, 50, "'H','?' Toggle this help screen"},
    {340, 62, "'Q',ESC Exit from the program"},
};

constexpr help_line help_page_2[] = {
    {100, 2, "<Left/Right> Shift the frequency axis"},
    {100, 14, " Alt-<Lf/Rt> Expand/contract the frequency axis"},
    {100, 26, "   <Up/Down> Change the amplitude scale"},
    {100, 38, " Alt-<Up/Dn> Change the base level for log-amplitude"},
    {100, 50, "<Home>/<End> Move to the minimum/maximum freqency"},
    {80, 62, "'V' Refresh display     'B' Toggle B&W/color display"},
};

// The number goes to the DAC as a register, not through the attribute palette. The two agree for
// colours 0 to 5 and 7; colour 6, for one, is shown from register 20.
void set_dac(int reg, const core::Color& c) { graphics::setrgbpalette(reg, c.red, c.green, c.blue); }

// The panel is cleared whole, the status line included.
void clear_header_panel() {
  graphics::setfillstyle(graphics::SOLID_FILL, background_color);
  graphics::bar(0, 0, right_x, header_bottom);
}

void set_header_text(int horizontal) {
  graphics::settextstyle(graphics::DEFAULT_FONT, graphics::HORIZ_DIR, 1);
  graphics::settextjustify(horizontal, graphics::TOP_TEXT);
  graphics::setcolor(text_color);
}

void draw_header_line(int y, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Centres on centre_x only if set_header_text(CENTER_TEXT) came before. Text past 95 characters is
// cut off, already more than the 80 that fit across the screen.
void draw_header_line(int y, const char* format, ...) {
  char text[96];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  graphics::outtextxy(centre_x, y, text);
}

void put_window_line() {
  draw_header_line(38, "%s window function", window_name(core::settings.window_function));
}

void put_gain_line() {
  draw_header_line(50, "Gain of %d dB per octave", core::settings.db_octave_gain);
}

// A line of the information header drawn on its own replaces what its strip held.
void clear_header_line(int y) {
  // The fill colour and the text colour are separate state, so setting up the text before the bar
  // does not affect the clearing.
  graphics::setfillstyle(graphics::SOLID_FILL, background_color);
  set_header_text(graphics::CENTER_TEXT);
  // Rows y to y + 10: for y = 38 that ends at 48, leaving the line at 50 untouched.
  graphics::bar(170, y, 470, y + 10);
}

}  // namespace

const char* window_name(int window_function) {
  // An index outside 0..6 falls back to "Hamming", so the bound must follow the length of
  // window_names.
  if (window_function < 0 || window_function > 6) return window_names[0];
  return window_names[window_function];
}

// Must run after initgraph, which loads the standard colours. Pixels already drawn change at once,
// with no redraw.
void load_palette() {
  const core::Settings& s = core::settings;
  set_dac(background_color, s.background_color);
  set_dac(axis_label_color, s.axis_label_color);
  set_dac(border_color, s.border_color);
  set_dac(text_color, s.text_color);
  set_dac(graph_color, s.graph_color);
  set_dac(cursor_upper_color, s.cursor_upper_color);
  set_dac(cursor_lower_color, s.cursor_lower_color);
}

void load_mono_palette() {
  constexpr core::Color black{0, 0, 0}, grey{20, 20, 20}, white{63, 63, 63};
  set_dac(background_color, black);
  set_dac(axis_label_color, white);
  set_dac(border_color, white);
  set_dac(text_color, white);
  set_dac(graph_color, white);
  set_dac(cursor_upper_color, grey);
  set_dac(cursor_lower_color, white);
}

void draw_frame() {
  graphics::setlinestyle(graphics::SOLID_LINE, 0, 1);
  graphics::setcolor(border_color);
  graphics::rectangle(frame_left, frame_top, frame_right, frame_bottom);
}

void draw_info_header() {
  const core::Settings& s = core::settings;
  clear_header_panel();
  set_header_text(graphics::CENTER_TEXT);
  draw_header_line(2, "Sampling rate: %ld Hz", long(s.sample_rate));
  draw_header_line(14, "FFT Length: %d points", s.fft_length);
  // Divided as double to keep the fraction: 44100 Hz over 2048 points gives 21.53.
  draw_header_line(26, "Frequency resolution: %.4g Hz", double(s.sample_rate) / s.fft_length);
  put_window_line();
  put_gain_line();
  draw_header_line(62, "(0 dB gain at %ld Hz)", long(s.reference_frequency));
}

void draw_help_page() {
  clear_header_panel();
  set_header_text(graphics::LEFT_TEXT);
  if (run_state::help_page == 1) {
    for (const help_line& line : help_page_1) graphics::outtextxy(line.x, line.y, line.text);
  } else {
    for (const help_line& line : help_page_2) graphics::outtextxy(line.x, line.y, line.text);
  }
}

void draw_header_panel() {
  // Any value other than 1 or 2 selects the information header.
  if (run_state::help_page == 1 || run_state::help_page == 2) {
    draw_help_page();
  } else {
    draw_info_header();
  }
}

// Does not consult help_page, so calling it while a help page is up paints over part of that page.
void draw_window_line() {
  clear_header_line(38);
  put_window_line();
}

void draw_gain_line() {
  clear_header_line(50);
  put_gain_line();
}

}  // namespace layout
