// SPDX-License-Identifier: MIT
#include "screen/amplitude_scale.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

#include "screen/graphics.h"
#include "settings/settings.h"

namespace amplitude_scale {

uint16_t column_scale[layout::columns];
int16_t column_offset[layout::columns];
int16_t scale_shift = 0;

namespace {

// 1024 units of v per doubling of power, so a tenfold power (10 dB) is K units.
constexpr double units_per_10_db = 1024.0 * std::numbers::ln10 / std::numbers::ln2;
constexpr double full_scale_magnitude = 32768.0;
// The renderer shifts a 32-bit product, so no shift may reach 32.
constexpr int16_t max_shift = 31;

// The axis is 280 rows high: a span beyond 280 would leave no pixel per 10 dB
// (and the scale search would never end), a span below 1 divides by zero. The
// normalisation keeps the settings in range; this holds for any value handed in.
int log_span() {
  const int span = core::settings.base_db - core::settings.top_db;
  if (span < 1) return 1;
  if (span > 280) return 280;
  return span;
}

// The number of doublings that bring value to at least 32767.75, so that the
// largest column_scale keeps 16 significant bits while scale_shift carries the
// magnitude. Doubling is exact in floating point, so value * 2^n is the same
// number the step-by-step search reaches.
int16_t doublings_to_fill(double value) {
  int16_t shift = 0;
  while (value < 32767.75 && shift < max_shift) {
    value *= 2.0;
    ++shift;
  }
  return shift;
}

// floor(s + 0.5) as a table entry; a scale the gain terms drive past 16 bits
// stands at 65535, the steepest the table can hold.
uint16_t scale_entry(double s) {
  const double rounded = std::floor(s + 0.5);
  if (rounded >= 65535.0) return 65535;
  if (rounded > 0.0) return uint16_t(rounded);
  return 0;
}

// An offset beyond 16 bits (a base level thousands of dB down) stands at the
// nearest value the table holds.
int16_t offset_entry(double o) {
  if (o >= 32767.0) return INT16_MAX;
  if (o <= -32768.0) return INT16_MIN;
  return int16_t(o);
}

// The gain of the sample differences at the reference frequency, in bels of
// power: each pass multiplies a sinusoid of frequency f by about 2*pi*f/rate.
double difference_gain_bels() {
  const core::Settings& s = core::settings;
  if (s.gain_differences == 0) return 0.0;
  const double ratio = double(s.sample_rate) / (double(s.reference_frequency) * 2.0 * std::numbers::pi);
  return (s.gain_differences == 1 ? 2.0 : 4.0) * std::log10(ratio);
}

}  // namespace

void build_log_amp_scale(const int16_t* column_bin) {
  const core::Settings& s = core::settings;
  assert(s.reference_frequency >= 1);
  const int16_t pixels_per_10_db = int16_t(280 / log_span());

  // The reference level (full scale, less the differences' gain there) and the
  // value of v that lies base_db * 10 dB below it: the bottom of the axis.
  const double reference_bels = 2.0 * std::log10(full_scale_magnitude) - difference_gain_bels();
  const double bottom = (reference_bels - s.base_db) * units_per_10_db;

  const double slope = pixels_per_10_db / units_per_10_db;
  scale_shift = doublings_to_fill(slope);
  const uint16_t scale = scale_entry(std::ldexp(slope, scale_shift));
  const int16_t flat_offset = offset_entry(std::floor(bottom + 0.5));

  for (int c = 0; c < layout::columns; ++c) {
    const int16_t bin = column_bin[c];
    if (bin == -1) {
      column_scale[c] = 0;
      column_offset[c] = 0;
    } else if (s.gain_half_step == 0) {
      column_scale[c] = scale;
      column_offset[c] = flat_offset;
    } else if (bin >= 1) {
      // 3 dB/octave: the column rises by 10 log10(f / reference) dB.
      const double f = double(bin) * s.sample_rate / s.fft_length;
      column_scale[c] = scale;
      column_offset[c] = offset_entry(
          std::floor(bottom - units_per_10_db * std::log10(f / s.reference_frequency) + 0.5));
    } else {
      // Bin 0 has no frequency to raise: its bar stays empty.
      column_scale[c] = 0;
      column_offset[c] = offset_entry(std::trunc(bottom));
    }
  }
}

void build_linear_amp_scale(const int16_t* column_bin) {
  const core::Settings& s = core::settings;
  assert(s.reference_frequency >= 1);
  const double reference = s.reference_frequency;
  const double rate = s.sample_rate;

  // A magnitude of max_amp of full scale is 280 pixels high at the reference
  // frequency; the root is cancelled again when there is no half step.
  double scale = 280.0 / (std::sqrt(reference) * (double(s.max_amp) * full_scale_magnitude));
  if (s.gain_differences == 1) {
    scale = scale * rate / (reference * 2.0 * std::numbers::pi);
  } else if (s.gain_differences == 2) {
    scale = scale * (rate * rate) / (reference * 39.47841760435743 * reference);  // 4 pi^2
  }

  if (s.gain_half_step) {
    // The scale grows with the root of the bin's frequency in whole Hz, largest
    // near half the sampling rate.
    scale_shift = doublings_to_fill(std::sqrt(double(s.sample_rate / 2)) * scale);
    scale = std::ldexp(scale, scale_shift);
    for (int c = 0; c < layout::columns; ++c) {
      const int16_t bin = column_bin[c];
      if (bin == -1) {
        column_scale[c] = 0;
        continue;
      }
      const int32_t f = bin * s.sample_rate / s.fft_length;
      column_scale[c] = scale_entry(scale * std::sqrt(double(f)));
    }
    return;
  }

  scale *= std::sqrt(reference);
  scale_shift = doublings_to_fill(scale);
  const uint16_t flat = scale_entry(std::ldexp(scale, scale_shift));
  for (int c = 0; c < layout::columns; ++c) column_scale[c] = column_bin[c] == -1 ? 0 : flat;
}

void draw_amplitude_labels() {
  using namespace graphics;
  const core::Settings& s = core::settings;
  char text[16];

  setfillstyle(SOLID_FILL, layout::background_color);
  bar(0, 90, 61, 390);
  settextjustify(RIGHT_TEXT, CENTER_TEXT);
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);

  // The tick covers x 58 to 61; its number ends at x 55, centred on the tick.
  auto tick = [&](int y) {
    setcolor(layout::border_color);
    moveto(61, y);
    linerel(-3, 0);
    moverel(-3, 0);
    setcolor(layout::axis_label_color);
  };

  if (s.log_amp_scale) {
    const int span = log_span();
    for (int i = 0; i <= span; ++i) {
      tick(layout::top_row + (i * layout::spectrum_height) / span);
      std::snprintf(text, sizeof text, "%d", -10 * (i + s.top_db));
      outtext(text);
    }
    return;
  }
  for (int i = 0; i <= 10; ++i) {
    tick(layout::bottom_row - (layout::spectrum_height / 10) * i);
    std::snprintf(text, sizeof text, s.max_amp > 0.095 ? "%4.2f" : "%5.3f", i * s.max_amp * 0.1);
    outtext(text);
  }
}

}  // namespace amplitude_scale
