// SPDX-License-Identifier: MIT
#include "settings/settings.h"
#include "support/analyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Puts values on both sides of each limit into the global core::settings, calls
// core::quantise_gain or core::apply_limits, and checks what is left there. The tables run row
// after row on the same settings object, so a row writes its inputs before the call and must not
// depend on what the row before left. The fixture powers the simulated PC on before and after each
// test, which brings back the defaults that the last test reads without calling anything.
struct SettingsTest : analyser::PoweredOn {};

TEST_F(SettingsTest, GainIsQuantisedDownWithItsDerivedFields) {
  struct row { int16_t given, gain, half_step, differences; };
  const row rows[] = {
      {-5, 0, 0, 0}, {0, 0, 0, 0},  {2, 0, 0, 0},  {3, 3, 1, 0},   {5, 3, 1, 0},
      {6, 6, 0, 1},  {7, 6, 0, 1},  {9, 9, 1, 1},  {11, 9, 1, 1},  {12, 12, 0, 2},
      {100, 12, 0, 2}, {INT16_MIN, 0, 0, 0}, {INT16_MAX, 12, 0, 2},
  };
  for (const row& r : rows) {
    // The gain drops to a multiple of 3 within 0..12, and the two derived fields split it:
    // gain_differences counts the whole 6s, gain_half_step the 3 left over. 11 becomes 9, so both
    // are 1; 12 gives 2 and 0.
    core::settings.db_octave_gain = r.given;
    core::quantise_gain();
    EXPECT_EQ(core::settings.db_octave_gain, r.gain) << r.given;
    EXPECT_EQ(core::settings.gain_half_step, r.half_step) << r.given;
    EXPECT_EQ(core::settings.gain_differences, r.differences) << r.given;
  }
}

TEST_F(SettingsTest, AmplitudeRangeKeepsTopAboveBaseAndTheSpanOnTheAxis) {
  struct row { int16_t base, top, base_after, top_after; };
  const row rows[] = {
      {6, 6, 6, 3},         // top at base: three steps above it
      {0, 0, 0, -3},        // the axis then runs from +30 dB down to 0 dB
      {6, 5, 6, 5},         // a span of one step stands
      {6, 0, 6, 0},
      {300, 0, 300, 20},    // a span above 280 rows would leave no pixel per 10 dB
      {10, -400, 10, -270},
      {INT16_MIN, INT16_MIN, INT16_MIN + 3, INT16_MIN},  // no wrap in 16 bits
      {INT16_MAX, INT16_MIN, INT16_MAX, INT16_MAX - 280},
  };
  for (const row& r : rows) {
    core::settings.base_db = r.base;
    core::settings.top_db = r.top;
    // A top that is not below the base moves to base - 3, and one more than 280 below it moves to
    // base - 280: 10/-400 gives -270. At INT16_MIN there is no room underneath, so the base rises
    // by 3 instead.
    core::apply_limits();
    EXPECT_EQ(core::settings.base_db, r.base_after) << r.base << "/" << r.top;
    EXPECT_EQ(core::settings.top_db, r.top_after) << r.base << "/" << r.top;
    EXPECT_LT(core::settings.top_db, core::settings.base_db);
  }
}

TEST_F(SettingsTest, MaxAmpIsHeldTo0_01Through2) {
  // NaN compares false with every number, so two plain range comparisons would let it through; its
  // row expects the lower limit.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct row { float given, after; };
  const row rows[] = {{5.0f, 2.0f},   {2.0f, 2.0f},   {0.5f, 0.5f}, {0.0f, 0.01f},
                      {-3.0f, 0.01f}, {1e-5f, 0.01f}, {nan, 0.01f}, {0.01f, 0.01f}};
  for (const row& r : rows) {
    core::settings.max_amp = r.given;
    core::apply_limits();
    EXPECT_EQ(core::settings.max_amp, r.after) << r.given;
  }
}

TEST_F(SettingsTest, SampleRateAndFftLengthAreLimited) {
  struct row { int32_t rate, rate_after; int16_t length, length_after; };
  const row rows[] = {
      {100000, 88200, 0, 8},      {4000, 5000, -5, 8},      {44100, 44100, 3000, 2048},
      {88200, 88200, 1000, 512},  {5000, 5000, 2047, 1024}, {-1, 5000, 16, 16},
      {22050, 22050, 2048, 2048}, {8000, 8000, 9, 8},
  };
  for (const row& r : rows) {
    core::settings.sample_rate = r.rate;
    core::settings.fft_length = r.length;
    // The length is rounded down to a power of two within 8..2048: 2047 gives 1024, 3000 gives
    // 2048, and zero or a negative length gives 8.
    core::apply_limits();
    EXPECT_EQ(core::settings.sample_rate, r.rate_after) << r.rate;
    EXPECT_EQ(core::settings.fft_length, r.length_after) << r.length;
  }
}

TEST_F(SettingsTest, ReferenceFrequencyIsAtLeastOneHertz) {
  for (int32_t given : {0, -1000, INT32_MIN}) {
    core::settings.reference_frequency = given;
    core::apply_limits();
    EXPECT_EQ(core::settings.reference_frequency, 1) << given;
  }
  core::settings.reference_frequency = 40000;
  core::apply_limits();
  EXPECT_EQ(core::settings.reference_frequency, 40000);
}

TEST_F(SettingsTest, LimitsLeaveTheUnlimitedFieldsAlone) {
  core::settings.window_function = 9;
  core::settings.decay_factor = 3.5f;
  core::settings.log_freq_scale = 7;
  core::settings.graph_color = {99, -1, 70};
  core::settings.sb_port = 0x1234;
  core::apply_limits();
  EXPECT_EQ(core::settings.window_function, 9);
  EXPECT_EQ(core::settings.decay_factor, 3.5f);
  EXPECT_EQ(core::settings.log_freq_scale, 7);
  EXPECT_EQ(core::settings.graph_color.green, -1);
  EXPECT_EQ(core::settings.sb_port, 0x1234);
}

TEST_F(SettingsTest, DefaultsAreTheBuiltInOnes) {
  const core::Settings& s = core::settings;
  EXPECT_EQ(s.sample_rate, 44100);
  EXPECT_EQ(s.fft_length, 1024);
  EXPECT_EQ(s.base_db, 6);
  EXPECT_EQ(s.top_db, 0);
  EXPECT_EQ(s.max_amp, 1.0f);
  EXPECT_EQ(s.reference_frequency, 1000);
  EXPECT_EQ(s.decay_factor, 0.95f);
  EXPECT_EQ(s.sb_port, 0x220);
  EXPECT_EQ(s.sb_dma, 1);
  EXPECT_EQ(s.sb_irq, 5);
  EXPECT_STREQ(core::settings_path, "VULY.INI");
  EXPECT_EQ(core::gaussian_alpha, 1.0);
}

}  // namespace
