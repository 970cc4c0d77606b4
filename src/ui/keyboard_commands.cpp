// SPDX-License-Identifier: MIT
#include "ui/keyboard_commands.h"

#include <cmath>

#include "capture/capture.h"
#include "dsp/fft.h"
#include "dsp/window.h"
#include "platform/api/dos.h"
#include "render/renderer.h"
#include "screen/amplitude_scale.h"
#include "screen/frequency_axis.h"
#include "screen/graphics.h"
#include "screen/layout.h"
#include "settings/run_state.h"
#include "settings/settings.h"
#include "ui/axis_commands.h"
#include "ui/freeze.h"
#include "ui/save_prompt.h"
#include "ui/text_entry.h"

namespace keyboard_commands {

namespace {

using core::settings;

constexpr int16_t ctrl_c = 3;
constexpr int16_t esc = 27;

// Any non-zero value counts as on and goes to 0, so the flag is 0 or 1 afterwards whatever it
// held.
void toggle(int16_t& flag) { flag = flag == 0 ? 1 : 0; }

// The table depends on both window_function and fft_length, so this must run after a change to
// either.
void build_window_table() {
  windowing::build_window_table(settings.window_function, settings.fft_length, core::gaussian_alpha,
                                windowing::window_table);
}

void clear_decay_powers() {
  // The count comes from the current fft_length, so a change of length has to be stored before
  // this runs.
  for (int bin = 0; bin < settings.fft_length / 2; ++bin) renderer::decay_power[bin] = 0;
}

// Picks the builder from log_amp_scale, so the flag must already have its new value when this is
// called.
void build_amplitude_scale() {
  if (settings.log_amp_scale) amplitude_scale::build_log_amp_scale(frequency_axis::column_bin);
  else amplitude_scale::build_linear_amp_scale(frequency_axis::column_bin);
}

void next_header_page() {
  if (++run_state::help_page > 2) run_state::help_page = 0;
  layout::draw_header_panel();
}

// The next block started by the main loop has the new length; the one in flight
// keeps the old one.
void change_fft_length(bool doubled) {
  // A reference: assigning n changes the setting itself, which the helpers below read.
  int16_t& n = settings.fft_length;
  fft::free_fft_tables();
  // The length wraps at both ends: 1024 doubles to 2048, 2048 would give 4096 and becomes 8, and 8
  // halved would give 4 and becomes 2048.
  if (doubled) n = int16_t(2 * n > 2048 ? 8 : 2 * n);
  else n = int16_t(n / 2 < 8 ? 2048 : n / 2);
  fft::build_fft_tables(n);
  build_window_table();
  // A bin stands for another frequency after the change (at 44100 Hz bin 10 is about 431 Hz with
  // length 1024, 215 Hz with 2048), so the old powers no longer fit their bins.
  clear_decay_powers();
  for (int i = 0; i < n; ++i) fft::fft_data[i] = 0;
  frequency_axis::build_frequency_axis();
  layout::draw_header_panel();
}

void ask_sampling_rate() {
  text_entry::prepare_status_line();
  graphics::outtextxy(240, layout::status_line_y, "Sampling rate: ");
  char text[6] = "";
  text_entry::text_entry(text, 6, 360, layout::status_line_y);
  // Esc, or Enter on an empty field, leaves the rate alone and the capture running.
  if (text[0] != '\0') {
    // The rate changes only between stop and start, so the capture restarts with the new value.
    capture::stop_capture();
    int32_t rate = 0;  // the leading digits; five at most fit the field
    // Reading stops at the first character that is not a digit: "44.1" gives 44 and a text of
    // letters 0, and both are then raised to 5000; "99999" is lowered to 88200.
    for (const char* c = text; *c >= '0' && *c <= '9'; ++c) rate = rate * 10 + (*c - '0');
    if (rate < 5000) rate = 5000;
    if (rate > 88200) rate = 88200;
    settings.sample_rate = rate;
    capture::start_capture();
    frequency_axis::build_frequency_axis();
  }
  // Done after a cancelled prompt too, because the prompt was drawn over the panel's status line.
  layout::draw_header_panel();
}

// The live-only keys; false for any other key.
bool handle_live_key(int16_t key) {
  switch (key) {
    case home: axis_commands::home(); return true;
    case end: axis_commands::end(); return true;
    case 'H':
    case 'h':
    case '?':
    case '/': next_header_page(); return true;
    case 'F': change_fft_length(false); return true;
    case 'f': change_fft_length(true); return true;
    case 'R':
    case 'r': ask_sampling_rate(); return true;
    default: return false;
  }
}

// Up, Down and their Ctrl and Alt forms. The logarithmic axis counts tens of dB
// below full scale: Up shows weaker signals, Ctrl/Alt-Up widens the range down to
// -100 dB and then up to 0 dB, Ctrl/Alt-Down narrows it to no less than 30 dB.
// The linear axis zooms in (Up) or out (Down) in steps of 0.1, below 0.1 of 0.01.
void change_amplitude_scale(bool up_key, bool plain) {
  core::Settings& s = settings;
  bool changed = true;
  if (s.log_amp_scale) {
    // Moving both ends together keeps the range's width: base 9 and top 0 become 10 and 1.
    if (up_key && plain && s.base_db < 10) {
      ++s.base_db;
      ++s.top_db;
    } else if (!up_key && plain && s.top_db > 0) {
      --s.base_db;
      --s.top_db;
    } else if (up_key && !plain && s.base_db < 10) {
      ++s.base_db;
    } else if (up_key && !plain && s.top_db > 0) {
      --s.top_db;
    } else if (!up_key && !plain && s.top_db + 3 < s.base_db) {
      // With top 0, a base of 4 passes (3 < 4) and becomes 3; the next press fails (3 < 3), which
      // leaves the 30 dB minimum.
      --s.base_db;
    } else {
      changed = false;
    }
    if (changed) amplitude_scale::build_log_amp_scale(frequency_axis::column_bin);
  } else {
    // The limits 0.15 and 0.095 lie between two steps, so float rounding cannot pick the wrong
    // step size: Up goes 0.2, 0.1, 0.09, and Down goes 0.09, 0.1, 0.2. Ctrl and Alt make no
    // difference on this axis.
    if (up_key && s.max_amp > 0.15) {
      s.max_amp = float(s.max_amp - 0.1);
    } else if (up_key && s.max_amp > 0.01) {
      s.max_amp = float(s.max_amp - 0.01);
      // A value off the grid can overshoot: 0.015 would drop to 0.005 and is held at 0.01.
      if (s.max_amp < 0.01) s.max_amp = 0.01f;
    } else if (!up_key && s.max_amp < 0.095) {
      s.max_amp = float(s.max_amp + 0.01);
    } else if (!up_key && s.max_amp < 2.0) {
      s.max_amp = float(s.max_amp + 0.1);
      if (s.max_amp > 2.0) s.max_amp = 2.0f;
    } else {
      changed = false;
    }
    if (changed) amplitude_scale::build_linear_amp_scale(frequency_axis::column_bin);
  }
  amplitude_scale::draw_amplitude_labels();
}

void draw_peak_label() {
  graphics::settextstyle(graphics::DEFAULT_FONT, graphics::HORIZ_DIR, 1);
  graphics::settextjustify(graphics::LEFT_TEXT, graphics::TOP_TEXT);
  graphics::outtextxy(layout::peak_label_x, layout::peak_y, "Peak at         Hz");
}

void toggle_peak_display() {
  toggle(run_state::peak_display);
  if (run_state::peak_display) {
    graphics::setcolor(layout::text_color);
    draw_peak_label();
  } else {
    graphics::setfillstyle(graphics::SOLID_FILL, layout::background_color);
    graphics::bar(layout::peak_label_x, layout::peak_y, layout::right_x, layout::peak_bottom);
  }
}

void redraw_screen() {
  using namespace graphics;
  setfillstyle(SOLID_FILL, layout::background_color);
  bar(0, 0, layout::right_x, layout::bottom_y);
  layout::draw_frame();
  frequency_axis::build_frequency_axis();
  amplitude_scale::draw_amplitude_labels();
  layout::draw_header_panel();
  if (run_state::peak_display) draw_peak_label();  // in the colour the header left, the text colour
  if (run_state::frozen) freeze::redraw_status();
  // The cleared screen shows no bars, so each column's recorded top goes back to the bottom row to
  // agree with it.
  for (int16_t& top : renderer::column_height) top = layout::bottom_row;
}

// Steps through windows 0 to 6 and wraps: 6 goes on to 0, and 0 goes back to 6.
void change_window(bool next) {
  int16_t& w = settings.window_function;
  if (next) w = int16_t(w + 1 > 6 ? 0 : w + 1);
  else w = int16_t(w - 1 < 0 ? 6 : w - 1);
  build_window_table();
  // The window line belongs to header page 0; on another page it would be drawn over that page's
  // text.
  if (run_state::help_page == 0) layout::draw_window_line();
}

void change_gain(int16_t db_per_octave) {
  core::set_gain(db_per_octave);
  build_amplitude_scale();
  if (run_state::help_page == 0) layout::draw_gain_line();
}

// The keys of live and freeze mode alike; false for any other key.
bool handle_common_key(int16_t key) {
  core::Settings& s = settings;
  switch (key) {
    case left:
      // The shift stands first in the condition so that it runs in live mode too; the cursor is
      // adjusted only when the shift reports true and the display is frozen.
      if (axis_commands::shift_down() && run_state::frozen)
        freeze::keep_cursor_left_of_right_edge();
      return true;
    case right:
      if (axis_commands::shift_up() && run_state::frozen) freeze::keep_cursor_right_of_left_edge();
      return true;
    case ctrl_left:
    case alt_left:
      if (axis_commands::widen() && run_state::frozen) freeze::keep_cursor_right_of_left_edge();
      return true;
    case ctrl_right:
    case alt_right:
      // The cursor rule is passed in rather than called afterwards, because it has to act before
      // the axis is rebuilt.
      axis_commands::narrow(run_state::frozen ? freeze::follow_cursor_to_the_right : nullptr);
      return true;
    case up: change_amplitude_scale(true, true); return true;
    case down: change_amplitude_scale(false, true); return true;
    case ctrl_up:
    case alt_up: change_amplitude_scale(true, false); return true;
    case ctrl_down:
    case alt_down: change_amplitude_scale(false, false); return true;
    case 'P':
    case 'p': toggle_peak_display(); return true;
    case 'V':
    case 'v': redraw_screen(); return true;
    case 'S':
    case 's': save_prompt::save_settings(); return true;
    case '+':
    // Squaring and the square root below undo each other apart from rounding: 0.9 becomes 0.81 and
    // returns to 0.9. A factor of 0 or 1 is changed by neither key.
    case '=': s.decay_factor = s.decay_factor * s.decay_factor; return true;
    case '-':
    case '_': s.decay_factor = float(std::sqrt(double(s.decay_factor))); return true;
    case 'D':
    case 'd':
      toggle(s.decay_mode);
      // Cleared on switching on, so that decay does not start from powers left by an earlier use.
      if (s.decay_mode) clear_decay_powers();
      return true;
    case 'B':
    case 'b':
      toggle(run_state::mono_palette);
      if (run_state::mono_palette) layout::load_mono_palette();
      else layout::load_palette();
      return true;
    case 'X':
    case 'x':
      toggle(s.log_freq_scale);
      // Must come after the toggle, since the rule depends on the new scale, and before the
      // rebuild, so that the axis is built with the cursor already in place.
      if (run_state::frozen) freeze::keep_cursor_off_bin_0();
      frequency_axis::build_frequency_axis();
      return true;
    case 'Y':
    case 'y':
      toggle(s.log_amp_scale);
      build_amplitude_scale();
      amplitude_scale::draw_amplitude_labels();
      return true;
    case 'w': change_window(true); return true;
    case 'W': change_window(false); return true;
    case '0': change_gain(0); return true;
    case '3': change_gain(3); return true;
    case '6': change_gain(6); return true;
    case '9': change_gain(9); return true;
    case '1':
    case '2': change_gain(12); return true;
    default: return false;
  }
}

}  // namespace

int16_t handle_key() {
  int16_t key = int16_t(dos::getch());
  // Adding 256 keeps scan codes apart from characters: Left has scan code 75, the code of 'K', and
  // becomes 331.
  if (key == 0) key = int16_t(256 + dos::getch());

  // Erased before any command runs, while the axis and cursor_bin still give the column where the
  // line was drawn.
  if (run_state::frozen) freeze::draw_cursor(0);
  // The mode changes first, and the tests below read the new state: entering freeze mode ends with
  // the cursor drawn, leaving it does not.
  if (key == ' ') {
    if (run_state::frozen) freeze::leave();
    else freeze::enter();
  }
  // At most one command acts: the groups' keys differ.
  if (run_state::frozen) freeze::handle_freeze_key(key);
  else handle_live_key(key);
  handle_common_key(key);
  if (run_state::frozen) freeze::draw_cursor(1);

  return (key == 'Q' || key == 'q' || key == esc || key == ctrl_c) ? 0 : 1;
}

}  // namespace keyboard_commands
