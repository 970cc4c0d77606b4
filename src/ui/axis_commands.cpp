// SPDX-License-Identifier: MIT
#include "ui/axis_commands.h"

#include <cmath>

#include "screen/frequency_axis.h"
#include "settings/run_state.h"
#include "settings/settings.h"

namespace axis_commands {

namespace {

using core::settings;

// (1 - 2^(-1/4)) / 2 and (1 - 2^(-1/4)) / 4: the share of the span that a change
// of zoom by 2^(1/4) moves the base by, on the logarithmic and the linear axis, so
// that the centre stays where it was.
constexpr double log_centre_share = 0.07955179237314;
constexpr double linear_centre_share = 0.03977589618657;
constexpr double quarter_octave_down = 0.84089641525371;  // 2^(-1/4)
constexpr double quarter_octave_up = 1.18920711500272;    // 2^(1/4)

double ln_half_length() { return std::log(double(settings.fft_length / 2)); }

void rebuild() { frequency_axis::build_frequency_axis(); }

}  // namespace

int16_t lowest_bin() { return settings.log_freq_scale ? 1 : 0; }

double lowest_frequency() {
  return double(lowest_bin()) * settings.sample_rate / settings.fft_length;
}

double right_edge() {
  const core::Settings& s = settings;
  if (s.log_freq_scale) return s.base_frequency * std::exp(ln_half_length() / s.frequency_factor);
  return s.base_frequency + s.sample_rate / (2.0 * s.frequency_factor);
}

double base_for_right_edge(double f) {
  const core::Settings& s = settings;
  if (s.log_freq_scale) return f / std::exp(ln_half_length() / s.frequency_factor);
  return f - s.sample_rate / 2.0 / s.frequency_factor;
}

void home() {
  if (settings.base_frequency > lowest_frequency()) {
    settings.base_frequency = 0.0f;  // the rebuild raises it to bin 1 on the log axis
    rebuild();
  }
}

void end() {
  if (settings.sample_rate / 2.0 > run_state::max_frequency) {
    // The rebuild lowers it until the axis ends at half the sampling rate.
    settings.base_frequency = float(settings.sample_rate / 2);
    rebuild();
  }
}

bool shift_down() {
  core::Settings& s = settings;
  if (!(s.base_frequency > lowest_frequency())) return false;
  const double ff = s.frequency_factor;
  if (s.log_freq_scale)
    s.base_frequency = float(s.base_frequency / std::exp(ln_half_length() / (8.0 * ff)));
  else
    s.base_frequency = float(s.base_frequency - s.sample_rate / (16.0 * ff));
  rebuild();
  return true;
}

bool shift_up() {
  core::Settings& s = settings;
  if (!(s.sample_rate / 2.0 > run_state::max_frequency)) return false;
  const double ff = s.frequency_factor;
  if (s.log_freq_scale)
    s.base_frequency = float(s.base_frequency * std::exp(ln_half_length() / (8.0 * ff)));
  else
    s.base_frequency = float(s.base_frequency + s.sample_rate / (16.0 * ff));
  rebuild();
  return true;
}

bool widen() {
  core::Settings& s = settings;
  if (!(s.frequency_factor > 1.0)) return false;
  s.frequency_factor = float(s.frequency_factor * quarter_octave_down);
  // The base moves with the new zoom, before the rebuild holds the zoom at 1.
  const double ff = s.frequency_factor;
  if (s.log_freq_scale)
    s.base_frequency = float(s.base_frequency / std::exp(ln_half_length() * log_centre_share / ff));
  else
    s.base_frequency = float(s.base_frequency - s.sample_rate * linear_centre_share / ff);
  rebuild();
  return true;
}

bool narrow(void (*before_rebuild)()) {
  core::Settings& s = settings;
  if (!(s.frequency_factor < 16.0)) return false;
  const double ff = s.frequency_factor;  // the base moves with the old zoom
  if (s.log_freq_scale)
    s.base_frequency = float(s.base_frequency * std::exp(ln_half_length() * log_centre_share / ff));
  else
    s.base_frequency = float(s.base_frequency + s.sample_rate * linear_centre_share / ff);
  s.frequency_factor = float(s.frequency_factor * quarter_octave_up);  // the rebuild holds it at 16
  if (before_rebuild) before_rebuild();
  rebuild();
  return true;
}

}  // namespace axis_commands
