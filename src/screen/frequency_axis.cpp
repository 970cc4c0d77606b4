// SPDX-License-Identifier: MIT
#include "screen/frequency_axis.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "screen/amplitude_scale.h"
#include "screen/graphics.h"
#include "settings/run_state.h"
#include "settings/settings.h"

namespace frequency_axis {

int16_t column_bin[layout::columns];

namespace {

// The nearest bin to x, or n_half for a column beyond the last bin (and for a
// value that is no number at all), converted only once it is known to fit.
int16_t nearest_bin(double x, int n_half) {
  const double bin = std::floor(x + 0.5);
  if (bin >= 0.0 && bin < n_half) return int16_t(bin);
  return int16_t(n_half);
}

}  // namespace

void build_frequency_axis() {
  core::Settings& s = core::settings;
  const int n = s.fft_length;
  const int n_half = n / 2;
  const double rate = s.sample_rate;
  const double nyquist = s.sample_rate / 2;

  // The negated tests also take a value that is no number to the limit.
  if (!(s.frequency_factor >= 1.0f)) s.frequency_factor = 1.0f;
  if (s.frequency_factor > 16.0f) s.frequency_factor = 16.0f;
  const double zoom = s.frequency_factor;
  const double ln_bins = std::log(double(n_half));
  const double ratio = std::exp(ln_bins / zoom);  // the axis spans (N/2)^(1/zoom)

  // Upper limit first, lower limit last: where the two cross (an odd rate at
  // zoom 1) the lower one holds.
  double base = s.base_frequency;
  if (s.log_freq_scale) {
    const double upper = nyquist / ratio;
    const double lower = rate / n;  // bin 1
    if (base > upper) base = upper;
    if (!(base >= lower)) base = lower;
  } else {
    const double width = rate / (2.0 * zoom);
    if (base + width > nyquist) base = nyquist - width;
    if (!(base >= 0.0)) base = 0.0;
  }
  s.base_frequency = float(base);
  base = s.base_frequency;

  for (int c = 0; c < layout::columns; ++c) {
    const double x = s.log_freq_scale
                         ? std::exp(ln_bins * (c / 512.0) / zoom) * (n * base / rate)
                         : (c / 512.0) * n / 2 / zoom + (base / rate) * n;
    column_bin[c] = nearest_bin(x, n_half);
  }

  // Downwards, so that each column is compared with its left neighbour's own
  // bin: in a run of columns on one bin the leftmost keeps it.
  for (int c = 512; c >= 1; --c) {
    if (column_bin[c] >= n_half) column_bin[c] = -1;
    if (column_bin[c] == column_bin[c - 1]) column_bin[c] = -1;
  }
  // The smallest lengths at the strongest zoom put column 0 on bin N/2, which the
  // transform does not keep: it shows the last bin there is.
  if (column_bin[0] >= n_half) column_bin[0] = int16_t(n_half - 1);

  run_state::max_frequency = float(s.log_freq_scale ? ratio * base : base + rate / (2.0 * zoom));

  if (s.log_amp_scale) {
    amplitude_scale::build_log_amp_scale(column_bin);
  } else {
    amplitude_scale::build_linear_amp_scale(column_bin);
  }
  draw_frequency_labels();
}

void draw_frequency_labels() {
  using namespace graphics;
  const core::Settings& s = core::settings;
  const double zoom = s.frequency_factor;
  const double base = s.base_frequency;
  char text[32];

  setfillstyle(SOLID_FILL, layout::background_color);
  bar(54, 383, 586, 469);
  settextjustify(CENTER_TEXT, TOP_TEXT);
  settextstyle(DEFAULT_FONT, VERT_DIR, 1);

  // One label every 16 columns: a factor of exp(step), or step Hz, apart.
  const double step = s.log_freq_scale ? std::log(double(s.fft_length / 2)) / (zoom * 32.0)
                                       : s.sample_rate / (zoom * 64.0);
  for (int i = 0; i <= 32; ++i) {
    // The tick covers rows 383 to 386 under the frame; the text's top is at 389,
    // reading upwards, so its last digit lies closest to the axis.
    setcolor(layout::border_color);
    moveto(layout::first_column_x + 16 * i, 383);
    linerel(0, 3);
    moverel(0, 3);
    setcolor(layout::axis_label_color);
    const double value = s.log_freq_scale ? std::exp(i * step) * base : base + i * step;
    std::snprintf(text, sizeof text, "%7.1lf", value);
    outtext(text);
  }
}

}  // namespace frequency_axis
