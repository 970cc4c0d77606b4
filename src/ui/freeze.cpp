#include "ui/freeze.h"

#include <cmath>
#include <cstdio>

#include "core/renderer.h"
#include "core/settings.h"
#include "dsp/fft.h"
#include "platform/dos.h"
#include "screen/frequency_axis.h"
#include "screen/graphics.h"
#include "screen/layout.h"
#include "ui/axis_commands.h"
#include "ui/settings_file.h"
#include "ui/text_entry.h"

namespace freeze {

const char* const help_text = "Use H,J,K,L to move, Enter to save to disk, Space to continue.";

namespace {

using core::settings;

constexpr int16_t enter_key = 13;
constexpr int16_t home_key = 256 + 71;
constexpr int16_t end_key = 256 + 79;

int16_t top_bin() { return int16_t(settings.fft_length / 2 - 1); }

// A bin computed in floating point, held to 0..N/2 - 1 before it is converted.
int16_t bin_at_most_top(double bin) {
  if (!(bin >= 0.0)) return 0;
  if (bin > top_bin()) return top_bin();
  return int16_t(bin);
}

void draw_help_text() {
  using namespace graphics;
  setcolor(62);
  settextjustify(CENTER_TEXT, TOP_TEXT);
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
  outtextxy(320, 86, help_text);
}

void clear_status_line() {
  graphics::setfillstyle(graphics::SOLID_FILL, 0);
  graphics::bar(0, 86, 639, 93);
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
  if (f > core::max_frequency) {
    settings.base_frequency = float(axis_commands::base_for_right_edge(f));
    frequency_axis::build_frequency_axis();
  }
}

}  // namespace

double cursor_frequency() {
  return double(core::cursor_bin) * settings.sample_rate / settings.fft_length;
}

void draw_cursor(int16_t draw) {
  using namespace graphics;
  const core::Settings& s = settings;
  const double f = cursor_frequency();
  const double c =
      s.log_freq_scale
          ? std::log(f / s.base_frequency) / std::log(double(s.fft_length / 2)) *
                s.frequency_factor * 512.0
          : (f - s.base_frequency) * 512.0 / s.sample_rate * s.frequency_factor * 2.0;
  const double column = std::floor(c + 0.5);
  // After X, or a narrowing that cut the cursor off, its bin can lie off the
  // axis: then there is no column to draw in (and none of column_height to read).
  if (!(column >= 0.0 && column < renderer::columns)) return;
  const int x = 64 + int(column);
  setcolor(draw ? 56 : 0);
  moveto(x, 100);
  lineto(x, renderer::column_height[int(column)]);
  setcolor(draw ? 63 : 60);
  lineto(x, 380);
}

void show_readout() {
  using namespace graphics;
  const core::Settings& s = settings;
  const int j = fft::BitReversed[core::cursor_bin];
  const double re = fft::fft_data[j];
  const double im = fft::fft_data[j + 1];
  const double f = cursor_frequency();
  double amplitude = std::sqrt(re * re + im * im) / 32768.0;
  if (s.gain_half_step) amplitude *= std::sqrt(f / s.reference_frequency);
  const double per_difference = s.sample_rate / (s.reference_frequency * 6.283185307179586);
  if (s.gain_differences == 1) amplitude *= per_difference;
  if (s.gain_differences == 2) amplitude *= per_difference * per_difference;
  double phase = 0.0, level = -100.0;
  if (amplitude != 0.0) {
    phase = std::atan2(im, re) * 180.0 / M_PI;
    level = 20.0 * std::log10(amplitude);
  }

  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
  settextjustify(LEFT_TEXT, TOP_TEXT);
  setcolor(62);
  setfillstyle(SOLID_FILL, 0);
  bar(0, 22, 160, 70);
  char text[64];
  std::snprintf(text, sizeof text, " Freq: %7.5lg Hz ", f);
  outtextxy(0, 22, text);
  std::snprintf(text, sizeof text, "  Amp: %7.5lg   ", amplitude);
  outtextxy(0, 34, text);
  std::snprintf(text, sizeof text, "       %7.5lg db ", level);
  outtextxy(0, 46, text);
  std::snprintf(text, sizeof text, "Phase: %7.4lg deg. ", phase);
  outtextxy(0, 58, text);
}

void export_spectrum() {
  using namespace graphics;
  // The text style is set here, as for every prompt: the last drawing may have
  // been the axis's labels, which are vertical.
  text_entry::prepare_status_line();
  outtextxy(164, 86, "File in which to save this spectrum:");

  char name[30] = "";
  text_entry::text_entry(name, 30, 460, 86);
  if (name[0] == '\0') {
    clear_status_line();
    settextjustify(CENTER_TEXT, TOP_TEXT);
    outtextxy(320, 86, help_text);
    return;
  }

  char message[96];
  dos::File* file = dos::open_write(name);
  if (file) {
    const int n = settings.fft_length;
    for (int i = 0; i < n / 2; ++i) {
      const int j = fft::BitReversed[i];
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
  settings_file::timed_message(message);

  clear_status_line();
  setcolor(62);
  settextjustify(CENTER_TEXT, TOP_TEXT);
  outtextxy(320, 86, help_text);
}

void enter() {
  const core::Settings& s = settings;
  core::frozen = 1;
  if (core::help_page != 0) {
    core::help_page = 0;
    layout::draw_info_header();
  }
  // Onto the axis: the first bin at or above its left edge, then the last at or
  // below its right edge, and never past the last bin there is.
  const double left = double(s.fft_length) * s.base_frequency / s.sample_rate;
  if (core::cursor_bin < left) core::cursor_bin = bin_at_most_top(std::ceil(left));
  const double right = double(s.fft_length) * core::max_frequency / s.sample_rate;
  if (core::cursor_bin > right) core::cursor_bin = bin_at_most_top(std::floor(right));
  if (core::cursor_bin > top_bin()) core::cursor_bin = top_bin();
  draw_help_text();
  show_readout();
}

void leave() {
  core::frozen = 0;
  graphics::setfillstyle(graphics::SOLID_FILL, 0);
  graphics::bar(0, 22, 160, 70);
  graphics::bar(0, 86, 639, 93);
}

bool handle_freeze_key(int16_t key) {
  int16_t& bin = core::cursor_bin;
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
  if (core::max_frequency < cursor_frequency()) {
    core::cursor_bin = bin_at_most_top(std::floor(double(core::max_frequency) / s.sample_rate * s.fft_length));
    show_readout();
  }
}

void keep_cursor_right_of_left_edge() {
  const core::Settings& s = settings;
  if (s.base_frequency > cursor_frequency()) {
    core::cursor_bin = bin_at_most_top(std::ceil(double(s.base_frequency) / s.sample_rate * s.fft_length));
    show_readout();
  }
}

void follow_cursor_to_the_right() {
  const double f = cursor_frequency();
  if (f > axis_commands::right_edge()) {
    settings.base_frequency = float(axis_commands::base_for_right_edge(f));
    show_readout();
  }
}

void keep_cursor_off_bin_0() {
  if (settings.log_freq_scale && core::cursor_bin == 0) {
    core::cursor_bin = 1;
    show_readout();
  }
}

void redraw_status() {
  draw_help_text();
  show_readout();
}

}  // namespace freeze
