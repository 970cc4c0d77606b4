// SPDX-License-Identifier: MIT
// The analyser's settings: every user-adjustable value with its default, the
// derived gain fields, the card's resources and the start-up values that are not
// saved. What changes while the program runs without being a setting (freeze
// mode, the help page, the cursor) is settings/run_state.h.
//
// Flags are signed 16-bit values toggled between 0 and 1; readers treat any
// non-zero value as on.
#pragma once

#include <cstdint>

namespace core {

struct Color {
  int16_t red, green, blue;  // DAC intensities, 0..63 (not limited)
};

// The user-adjustable values, in the order of the settings file.
struct Settings {
  int32_t sample_rate = 44100;        // Hz, 5000..88200
  int16_t fft_length = 1024;          // power of two, 8..2048
  int16_t window_function = 0;        // 0..6; any other number builds Hamming
  int16_t log_freq_scale = 0;
  int16_t log_amp_scale = 0;
  int16_t base_db = 6;                // bottom of the log axis, tens of dB below 0 dB
  int16_t top_db = 0;                 // top of the log axis; less than base_db
  float max_amp = 1.0f;               // top of the linear axis, 0.01..2.0 of full scale
  int16_t db_octave_gain = 0;         // 0, 3, 6, 9 or 12
  int32_t reference_frequency = 1000; // Hz at which the dB/octave gain is 0 dB
  float base_frequency = 0.0f;        // Hz at the left edge of the frequency axis
  float frequency_factor = 1.0f;      // zoom of the frequency axis, 1..16
  int16_t decay_mode = 0;
  float decay_factor = 0.95f;

  Color background_color{0, 0, 20};
  Color clipping_warning_color{20, 0, 0};
  Color graph_color{30, 35, 60};
  Color tick_mark_color{40, 40, 40};
  Color axis_label_color{50, 20, 45};
  Color border_color{40, 40, 40};
  Color text_color{55, 55, 25};
  Color cursor_upper_color{63, 63, 63};
  Color cursor_lower_color{55, 55, 55};

  // Derived from db_octave_gain, always set together with it; never saved.
  int16_t gain_half_step = 0;         // the gain has a 3 dB/octave part
  int16_t gain_differences = 0;       // 0, 1 or 2 sample differences, 6 dB/octave each

  // The card's resources, from the BLASTER variable only; never saved.
  int16_t sb_port = 0x220;
  int16_t sb_dma = 1;
  int16_t sb_irq = 5;
};

extern Settings settings;

// Start-up values that are not saved.
constexpr int settings_path_size = 20;
extern char settings_path[settings_path_size];  // at most 19 characters and the terminator
extern const char* window_dump_path;             // -Wfilename, or nullptr; used once
extern double gaussian_alpha;                    // the Gaussian window's parameter

// The normalisation, in two steps that parse_command_line runs: the gain
// quantisation right after the switches, the limits after the BLASTER variable.
void quantise_gain();
void apply_limits();

// Sets db_octave_gain to one of 0, 3, 6, 9, 12 with its derived fields.
void set_gain(int16_t db_per_octave);

// Back to the built-in defaults (tests, and the start of the program).
void reset();

}  // namespace core
