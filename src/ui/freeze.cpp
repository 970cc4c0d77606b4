// SPDX-License-Identifier: MIT
#include "ui/freeze.h"

#include <cmath>
#include <cstdio>

#include "dsp/fft.h"
#include "platform/api/dos.h"
#include "render/renderer.h"
#include "screen/frequency_axis.h"
#include "screen/graphics.h"
#include "screen/layout.h"
#include "settings/run_state.h"
#include "settings/settings.h"
#include "ui/axis_commands.h"
#include "ui/status_line.h"
#include "ui/text_entry.h"

namespace freeze {

// Runs the mode in which the spectrum stands still and a cursor moves over its bins. enter brings
// the cursor onto the visible axis and shows the help line and the readout, handle_freeze_key
// moves it or saves the spectrum, and leave clears both texts. They share run_state::cursor_bin
// and the axis settings: a key that takes the cursor past an edge moves the axis after it, while
// the keep_cursor functions move the cursor after the axis. None of them draws the cursor line;
// the caller does that through draw_cursor, erasing before a move and drawing after it.
const char* const help_text = "Use H,J,K,L to move, Enter to save to disk, Space to continue.";

namespace {

using core::settings;

constexpr int16_t enter_key = 13;
constexpr int16_t home_key = 256 + 71;
constexpr int16_t end_key = 256 + 79;

int16_t top_bin() { return int16_t(settings.fft_length / 2 - 1); }

// A bin computed in floating point, held to 0..N/2 - 1 before it is converted.
int16_t bin_at_most_top(double bin) {
  // Written as a negation so that NaN also gives 0; converting it to an integer would be
  // undefined.
  if (!(bin >= 0.0)) return 0;
  if (bin > top_bin()) return top_bin();
  return int16_t(bin);
}

void draw_help_text() {
  using namespace graphics;
  setcolor(layout::text_color);
  settextjustify(CENTER_TEXT, TOP_TEXT);
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
  outtextxy(layout::centre_x, layout::status_line_y, help_text);
}

void clear_readout() {
  graphics::setfillstyle(graphics::SOLID_FILL, layout::background_color);
  graphics::bar(layout::readout_left, layout::readout_top, layout::readout_right,
                layout::readout_bottom);
}

// The axis follows the cursor: it starts at the cursor when the cursor went past
// the left edge, ends at it when it went past the right edge.
void follow_to_the_left() {
  const double f = cursor_frequency();
  if (settings.base_frequency > f) {
    settings.base_frequency = float(f);
    frequency_axis::build_frequency_axis();
  }
}

void follow_to_the_right() {
  const double f = cursor_frequency();
  if (f > run_state::max_frequency) {
    // The zoom stays and only the base moves. On a linear axis at 44100 Hz with zoom 4 the span is
    // 5512.5 Hz, so a cursor at 8613.3 Hz puts the base at 3100.8 Hz.
    settings.base_frequency = float(axis_commands::base_for_right_edge(f));
    frequency_axis::build_frequency_axis();
  }
}

}  // namespace

double cursor_frequency() {
  return double(run_state::cursor_bin) * settings.sample_rate / settings.fft_length;
}

// Draws the cursor for a non-zero draw and erases it for 0. The column is worked out afresh from
// the present bin and axis, so erase before either changes, or the old line is not the one painted
// over.
void draw_cursor(int16_t draw) {
  using namespace graphics;
  const core::Settings& s = settings;
  const double f = cursor_frequency();
  // The position on the 0..512 scale of the columns. Linear, with 1024 points at 44100 Hz, base 0
  // and zoom 1, bin 256 is 11025 Hz and gives column 256; logarithmic, with the base at bin 1, bin
  // 32 gives 5/9 of 512, column 284.
  const double c =
      s.log_freq_scale
          ? std::log(f / s.base_frequency) / std::log(double(s.fft_length / 2)) *
                s.frequency_factor * 512.0
          : (f - s.base_frequency) * 512.0 / s.sample_rate * s.frequency_factor * 2.0;
  const double column = std::floor(c + 0.5);
  // After X, or a narrowing that cut the cursor off, its bin can lie off the
  // axis: then there is no column to draw in (and none of column_height to read).
  if (!(column >= 0.0 && column < renderer::columns)) return;
  const int x = layout::first_column_x + int(column);
  // Erasing repaints what lies under the cursor: background above the bar, the bar's own colour
  // below its top.
  setcolor(draw ? layout::cursor_upper_color : layout::background_color);
  moveto(x, layout::top_row);
  lineto(x, renderer::column_height[int(column)]);
  setcolor(draw ? layout::cursor_lower_color : layout::graph_color);
  lineto(x, layout::bottom_row);
}

void show_readout() {
  using namespace graphics;
  const core::Settings& s = settings;
  // The spectrum lies in bit-reversed order; the table gives the index of a bin's real part, and
  // the imaginary part follows it.
  const int j = fft::BitReversed[run_state::cursor_bin];
  const double re = fft::fft_data[j];
  const double im = fft::fft_data[j + 1];
  const double f = cursor_frequency();
  // A magnitude of 32768 counts as 1.0, or 0 dB; 16384 reads 0.5 and about -6.02 dB.
  double amplitude = std::sqrt(re * re + im * im) / 32768.0;
  // The 3 dB/octave half step: at four times the reference frequency, two octaves up, the
  // amplitude doubles, which is 6 dB. At bin 0 it becomes 0.
  if (s.gain_half_step) amplitude *= std::sqrt(f / s.reference_frequency);
  // Makes up for what a sample difference takes away at the reference frequency, so that the gain
  // is 0 dB there: 44100 Hz and 1000 Hz give a factor of about 7.02 for each difference.
  const double per_difference = s.sample_rate / (s.reference_frequency * 6.283185307179586);
  if (s.gain_differences == 1) amplitude *= per_difference;
  if (s.gain_differences == 2) amplitude *= per_difference * per_difference;
  double phase = 0.0, level = -100.0;
  // The logarithm of 0 is minus infinity, so a silent bin keeps phase 0 and level -100.
  if (amplitude != 0.0) {
    phase = std::atan2(im, re) * 180.0 / M_PI;
    level = 20.0 * std::log10(amplitude);
  }

  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
  settextjustify(LEFT_TEXT, TOP_TEXT);
  setcolor(layout::text_color);
  clear_readout();
  constexpr int x = layout::readout_left, y = layout::readout_top, step = layout::readout_line_step;
  char text[64];
  std::snprintf(text, sizeof text, " Freq: %7.5lg Hz ", f);
  outtextxy(x, y, text);
  std::snprintf(text, sizeof text, "  Amp: %7.5lg   ", amplitude);
  outtextxy(x, y + step, text);
  std::snprintf(text, sizeof text, "       %7.5lg db ", level);
  outtextxy(x, y + 2 * step, text);
  std::snprintf(text, sizeof text, "Phase: %7.4lg deg. ", phase);
  outtextxy(x, y + 3 * step, text);
}

void export_spectrum() {
  using namespace graphics;
  // The text style is set here, as for every prompt: the last drawing may have
  // been the axis's labels, which are vertical.
  text_entry::prepare_status_line();
  outtextxy(164, layout::status_line_y, "File in which to save this spectrum:");

  char name[30] = "";
  text_entry::text_entry(name, 30, 460, layout::status_line_y);
  // An empty name cancels the save: no file is opened and the help line comes back.
  if (name[0] == '\0') {
    status_line::clear();
    settextjustify(CENTER_TEXT, TOP_TEXT);
    outtextxy(layout::centre_x, layout::status_line_y, help_text);
    return;
  }

  char message[96];
  dos::File* file = dos::open_write(name);
  if (file) {
    const int n = settings.fft_length;
    for (int i = 0; i < n / 2; ++i) {
      const int j = fft::BitReversed[i];
      // One line for each bin from 0 to N/2 - 1: frequency, real and imaginary part, without the
      // gain correction of show_readout. Bin 1 of 1024 at 44100 Hz is written as 43.066406.
      dos::file_printf(file, "%f\t%d\t%d\n", double(i) / n * settings.sample_rate,
                       fft::fft_data[j], fft::fft_data[j + 1]);
    }
    // Written whole or not at all: a failed write leaves no partial file and any
    // old one as it was, and says so.
    if (dos::close_write(file) == 0)
      std::snprintf(message, sizeof message, "Spectrum data saved in %s", name);
    else
      std::snprintf(message, sizeof message, "Unable to write (%s)", name);
  } else {
    std::snprintf(message, sizeof message, "Unable to open (%s)", name);
  }
  status_line::timed_message(message);

  status_line::clear();
  setcolor(layout::text_color);
  settextjustify(CENTER_TEXT, TOP_TEXT);
  outtextxy(layout::centre_x, layout::status_line_y, help_text);
}

void enter() {
  const core::Settings& s = settings;
  run_state::frozen = 1;
  if (run_state::help_page != 0) {
    run_state::help_page = 0;
    // A help page fills the panel in which the readout stands, so the information header has to
    // replace it before show_readout draws.
    layout::draw_info_header();
  }
  // Onto the axis: the first bin at or above its left edge, then the last at or
  // below its right edge, and never past the last bin there is.
  const double left = double(s.fft_length) * s.base_frequency / s.sample_rate;
  // With 1024 points at 44100 Hz, a left edge at 1000 Hz is bin 23.2, so a cursor below it goes to
  // bin 24.
  if (run_state::cursor_bin < left) run_state::cursor_bin = bin_at_most_top(std::ceil(left));
  const double right = double(s.fft_length) * run_state::max_frequency / s.sample_rate;
  if (run_state::cursor_bin > right) run_state::cursor_bin = bin_at_most_top(std::floor(right));
  // Needed although the right edge was tested: an axis ending at 22050 Hz gives right = 512, which
  // lets bin 512 pass, while the last bin is 511.
  if (run_state::cursor_bin > top_bin()) run_state::cursor_bin = top_bin();
  draw_help_text();
  show_readout();
}

// cursor_bin is kept, so the next enter starts from the same bin if it is still on the axis.
void leave() {
  run_state::frozen = 0;
  clear_readout();
  status_line::clear();
}

// Returns false for a key that is not a freeze key, with nothing changed, so the caller can try it
// elsewhere.
bool handle_freeze_key(int16_t key) {
  int16_t& bin = run_state::cursor_bin;
  const int16_t lowest = axis_commands::lowest_bin();
  switch (key) {
    case enter_key:
      export_spectrum();
      return true;
    case 'J':
    case 'j':
      if (bin > lowest) --bin;
      follow_to_the_left();
      break;
    case 'H':
    case 'h':
      // A step of ten that would overshoot stops at the end: from bin 4 it goes to 0, or to 1 on
      // the logarithmic axis.
      bin = int16_t(bin - 10 < lowest ? lowest : bin - 10);
      follow_to_the_left();
      break;
    case 'K':
    case 'k':
      if (bin < top_bin()) ++bin;
      follow_to_the_right();
      break;
    case 'L':
    case 'l':
      bin = int16_t(bin + 10 > top_bin() ? top_bin() : bin + 10);
      follow_to_the_right();
      break;
    case home_key:
      bin = lowest;
      // The readout does not depend on the axis, so it can be drawn before home moves it.
      show_readout();
      axis_commands::home();
      return true;
    case end_key:
      bin = top_bin();
      show_readout();
      axis_commands::end();
      return true;
    default:
      return false;
  }
  show_readout();
  return true;
}

void keep_cursor_left_of_right_edge() {
  const core::Settings& s = settings;
  if (run_state::max_frequency < cursor_frequency()) {
    const double bin = double(run_state::max_frequency) / s.sample_rate * s.fft_length;
    // Rounded down, so the new bin lies at or left of the edge; the left-edge counterpart rounds
    // up for the same reason.
    run_state::cursor_bin = bin_at_most_top(std::floor(bin));
    show_readout();
  }
}

void keep_cursor_right_of_left_edge() {
  const core::Settings& s = settings;
  if (s.base_frequency > cursor_frequency()) {
    const double bin = double(s.base_frequency) / s.sample_rate * s.fft_length;
    run_state::cursor_bin = bin_at_most_top(std::ceil(bin));
    show_readout();
  }
}

void follow_cursor_to_the_right() {
  const double f = cursor_frequency();
  // Compares with the edge that the settings give now, not with max_frequency, which belongs to
  // the axis as last built. It therefore works between a change of zoom and the rebuild, and
  // leaves that rebuild to the caller.
  if (f > axis_commands::right_edge()) {
    settings.base_frequency = float(axis_commands::base_for_right_edge(f));
    show_readout();
  }
}

void keep_cursor_off_bin_0() {
  // Bin 0 is 0 Hz, which has no place on a logarithmic axis; draw_cursor would find no column for
  // it.
  if (settings.log_freq_scale && run_state::cursor_bin == 0) {
    run_state::cursor_bin = 1;
    show_readout();
  }
}

void redraw_status() {
  draw_help_text();
  show_readout();
}

}  // namespace freeze
