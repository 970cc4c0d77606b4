// SPDX-License-Identifier: MIT
#include "settings/settings.h"

#include <cstdint>
#include <cstring>

namespace core {

Settings settings;
char settings_path[settings_path_size] = "VULY.INI";
const char* window_dump_path = nullptr;
double gaussian_alpha = 1.0;

void set_gain(int16_t db_per_octave) {
  // Each sample difference adds 6 dB/octave and the half step 3 dB/octave, so the
  // pair always adds up to the gain.
  struct step { int16_t gain, half_step, differences; };
  static constexpr step steps[] = {{12, 0, 2}, {9, 1, 1}, {6, 0, 1}, {3, 1, 0}, {0, 0, 0}};
  for (const step& s : steps) {
    if (db_per_octave >= s.gain || s.gain == 0) {
      settings.db_octave_gain = s.gain;
      settings.gain_half_step = s.half_step;
      settings.gain_differences = s.differences;
      return;
    }
  }
}

void quantise_gain() { set_gain(settings.db_octave_gain); }

void apply_limits() {
  Settings& s = settings;

  // A logarithmic span above 280 rows would leave no pixels per 10 dB, and the
  // amplitude scale search would never end; 280 is the height of the axis.
  // The levels are computed wide so that no limit wraps in 16 bits.
  int32_t base = s.base_db, top = s.top_db;
  if (top >= base) top = base - 3;
  if (base - top > 280) top = base - 280;
  if (top < INT16_MIN) {
    top = INT16_MIN;
    base = INT16_MIN + 3;
  }
  s.base_db = int16_t(base);
  s.top_db = int16_t(top);

  if (s.max_amp > 2.0f) s.max_amp = 2.0f;
  if (!(double(s.max_amp) >= 0.01)) s.max_amp = 0.01f;  // also catches NaN

  if (s.sample_rate > 88200) s.sample_rate = 88200;
  if (s.sample_rate < 5000) s.sample_rate = 5000;

  // The gain is 0 dB at the reference frequency; the amplitude tables take its
  // logarithm and root, so it must be at least 1 Hz.
  if (s.reference_frequency < 1) s.reference_frequency = 1;

  int16_t n = s.fft_length;
  if (n < 8) n = 8;
  if (n > 2048) n = 2048;
  int shifts = 0;
  while (n > 1) {
    n = int16_t(n >> 1);
    ++shifts;
  }
  s.fft_length = int16_t(1 << shifts);
}

void reset() {
  settings = Settings{};
  std::memset(settings_path, 0, sizeof settings_path);
  std::strcpy(settings_path, "VULY.INI");
  window_dump_path = nullptr;
  gaussian_alpha = 1.0;
}

}  // namespace core
