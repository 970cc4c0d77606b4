// SPDX-License-Identifier: MIT
// The amplitude tables for both axes and every gain form, and the labels left of
// the spectrum area.
#include "screen/amplitude_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/vga.h"
#include "render/renderer.h"
#include "screen/frequency_axis.h"
#include "screen/graphics.h"
#include "screen/screen_pixels.h"
#include "settings/settings.h"
#include "support/analyser.h"

namespace {

using screen_pixels::first_difference;
using screen_pixels::screen;

using amplitude_scale::column_offset;
using amplitude_scale::column_scale;
using amplitude_scale::scale_shift;
using frequency_axis::column_bin;

struct AmplitudeScaleTest : analyser::PoweredOn {
  void SetUp() override {
    PoweredOn::SetUp();
    // The default mapping: column c on bin c, column 512 (bin N/2) without one.
    for (int c = 0; c < 512; ++c) column_bin[c] = int16_t(c);
    column_bin[512] = -1;
  }
  static void set_gain(int16_t db_per_octave) { core::set_gain(db_per_octave); }
};

// Every mapped column carries the same entries when there is no half step.
void expect_flat_columns(uint16_t scale, int16_t offset, bool check_offset) {
  for (int c = 0; c < 513; ++c) {
    if (column_bin[c] == -1) {
      ASSERT_EQ(column_scale[c], 0) << c;
      if (check_offset) {
        ASSERT_EQ(column_offset[c], 0) << c;
      }
    } else {
      ASSERT_EQ(column_scale[c], scale) << c;
      if (check_offset) {
        ASSERT_EQ(column_offset[c], offset) << c;
      }
    }
  }
}

TEST_F(AmplitudeScaleTest, LogarithmicTablesForTheLevelsAndTheDifferenceGains) {
  struct row {
    int16_t base_db, top_db, gain;
    int16_t shift;
    uint16_t scale;
    int16_t offset;
  };
  const row rows[] = {
      {6, 0, 0, 22, 56719, 10310},   // defaults: 46 pixels per 10 dB
      {10, 0, 0, 22, 34525, -3297},  // 28 pixels per 10 dB
      {6, 0, 6, 22, 56719, 4553},    // one difference, 0 dB at 1000 Hz
      {6, 0, 12, 22, 56719, -1205},  // two differences
      {6, 5, 0, 19, 43156, 10310},   // a span of one step: 280 pixels per 10 dB
      {280, 0, 0, 27, 39457, -32768},  // one pixel per 10 dB, 2800 dB down: beyond 16 bits
  };
  for (const row& r : rows) {
    core::settings.base_db = r.base_db;
    core::settings.top_db = r.top_db;
    set_gain(r.gain);
    amplitude_scale::build_log_amp_scale(frequency_axis::column_bin);
    SCOPED_TRACE(testing::Message() << "base " << r.base_db << " top " << r.top_db << " gain " << r.gain);
    EXPECT_EQ(scale_shift, r.shift);
    expect_flat_columns(r.scale, r.offset, true);
  }
}

TEST_F(AmplitudeScaleTest, FullScaleStandsAtRow104OnTheDefaultLogarithmicAxis) {
  amplitude_scale::build_log_amp_scale(frequency_axis::column_bin);
  // v = 30720 - 10310 for a power of 2^30: 276 pixels above row 380.
  const int32_t value = renderer::log_value(int32_t(1) << 30, column_offset[1]);
  EXPECT_EQ(value, 30720 - 10310);
  EXPECT_EQ(renderer::bar_top(column_scale[1], value, scale_shift), 104);
}

TEST_F(AmplitudeScaleTest, HalfStepRaisesEachOctaveBy1024Units) {
  // 31.25 Hz per bin: bin 32 is the reference frequency, 1000 Hz.
  core::settings.sample_rate = 32000;
  set_gain(3);
  amplitude_scale::build_log_amp_scale(frequency_axis::column_bin);
  EXPECT_EQ(column_offset[32], 10310);
  EXPECT_EQ(column_offset[64], 10310 - 1024);
  EXPECT_EQ(column_offset[128], 10310 - 2048);
  EXPECT_EQ(column_offset[16], 10310 + 1024);
  EXPECT_EQ(column_scale[32], 56719);
  EXPECT_EQ(column_scale[511], 56719);
  // Bin 0 has no frequency: an empty bar, the offset truncated.
  EXPECT_EQ(column_scale[0], 0);
  EXPECT_EQ(column_offset[0], 10310);
  EXPECT_EQ(column_scale[512], 0);
  EXPECT_EQ(column_offset[512], 0);
}

TEST_F(AmplitudeScaleTest, ASpanOffTheAxisIsHeldToIt) {
  struct row { int16_t base_db, top_db, as_base, as_top; };
  const row rows[] = {
      {6, 6, 6, 5},        // no span: one step
      {0, 10, 10, 9},      // top below base
      {300, 0, 280, 0},    // more than one pixel per 10 dB is not to be had
      {30000, -30000, 280, 0},
  };
  for (const row& r : rows) {
    core::settings.base_db = r.as_base;
    core::settings.top_db = r.as_top;
    amplitude_scale::build_log_amp_scale(frequency_axis::column_bin);
    const int16_t shift = scale_shift;
    const uint16_t scale = column_scale[1];

    core::settings.base_db = r.base_db;
    core::settings.top_db = r.top_db;
    amplitude_scale::build_log_amp_scale(frequency_axis::column_bin);
    EXPECT_EQ(scale_shift, shift) << r.base_db << " " << r.top_db;
    EXPECT_EQ(column_scale[1], scale) << r.base_db << " " << r.top_db;
  }
}

TEST_F(AmplitudeScaleTest, LinearTablesForTheRangeAndTheDifferenceGains) {
  struct row {
    float max_amp;
    int16_t gain;
    int16_t shift;
    uint16_t scale;
  };
  const row rows[] = {
      {1.0f, 0, 22, 35840},   // a magnitude of 32768 is 280 pixels
      {0.5f, 0, 21, 35840},
      {2.0f, 0, 23, 35840},
      {0.01f, 0, 16, 56000},
      {1.0f, 6, 20, 62888},   // one difference, 0 dB at 1000 Hz
  };
  for (const row& r : rows) {
    core::settings.max_amp = r.max_amp;
    set_gain(r.gain);
    column_offset[7] = 1234;  // the linear axis has no use for the offsets
    amplitude_scale::build_linear_amp_scale(frequency_axis::column_bin);
    SCOPED_TRACE(testing::Message() << "max_amp " << r.max_amp << " gain " << r.gain);
    EXPECT_EQ(scale_shift, r.shift);
    expect_flat_columns(r.scale, 0, false);
    EXPECT_EQ(column_offset[7], 1234);
  }
  core::settings.max_amp = 1.0f;
  set_gain(0);
  amplitude_scale::build_linear_amp_scale(frequency_axis::column_bin);
  EXPECT_EQ(renderer::bar_top(column_scale[0], 32768, scale_shift), 100);
}

TEST_F(AmplitudeScaleTest, LinearHalfStepGrowsWithTheRootOfTheWholeHertz) {
  set_gain(3);
  amplitude_scale::build_linear_amp_scale(frequency_axis::column_bin);
  EXPECT_EQ(scale_shift, 20);
  struct row { int bin; uint16_t scale; };
  for (const row& r : {row{0, 0}, row{1, 1858}, row{23, 8915}, row{100, 18593}, row{511, 42032}})
    EXPECT_EQ(column_scale[r.bin], r.scale) << "bin " << r.bin;
  EXPECT_EQ(column_scale[512], 0);
}

TEST_F(AmplitudeScaleTest, AScaleBeyondSixteenBitsStandsAt65535) {
  // 1 Hz reference and the smallest range: the gain terms alone exceed 16 bits.
  core::settings.reference_frequency = 1;
  core::settings.max_amp = 0.01f;
  for (int16_t gain : {12, 9}) {
    set_gain(gain);
    amplitude_scale::build_linear_amp_scale(frequency_axis::column_bin);
    EXPECT_EQ(scale_shift, 0) << gain;
    EXPECT_EQ(column_scale[511], 65535) << gain;
  }
}

TEST_F(AmplitudeScaleTest, TheShiftNeverReaches32) {
  // Two differences against a reference far above the band leave a scale so
  // small that no 31 doublings bring it to 16 bits; the bars are then empty.
  core::settings.reference_frequency = 2000000000;
  core::settings.max_amp = 2.0f;
  for (int16_t gain : {12, 6, 3}) {
    set_gain(gain);
    amplitude_scale::build_linear_amp_scale(frequency_axis::column_bin);
    EXPECT_EQ(scale_shift, 31) << gain;
    EXPECT_EQ(renderer::bar_top(column_scale[511], 46340, scale_shift), 380) << gain;
  }
}

// ---- Labels -----------------------------------------------------------------

struct AmplitudeLabelTest : AmplitudeScaleTest {
  void SetUp() override {
    AmplitudeScaleTest::SetUp();
    screen_pixels::open_screen();
  }
};

struct label { int y; std::string text; };

// The strip as it should read: ticks from x 58 to 61 in colour 13, numbers ending
// at x 55 and centred on the tick's row in colour 11, nothing else.
std::vector<uint8_t> expected_strip(const std::vector<label>& labels) {
  graphics::setfillstyle(graphics::SOLID_FILL, 0);
  graphics::bar(0, 0, 639, 479);
  graphics::settextjustify(graphics::RIGHT_TEXT, graphics::CENTER_TEXT);
  graphics::settextstyle(graphics::DEFAULT_FONT, graphics::HORIZ_DIR, 1);
  for (const label& l : labels) {
    graphics::setcolor(13);
    graphics::line(58, l.y, 61, l.y);
    graphics::setcolor(11);
    graphics::outtextxy(55, l.y, l.text.c_str());
  }
  return screen();
}

TEST_F(AmplitudeLabelTest, LabelsAtTheirRowsForEachAxis) {
  struct row {
    int16_t log_amp_scale, base_db, top_db;
    float max_amp;
    std::vector<label> labels;
  };
  std::vector<row> rows;
  {
    row r{1, 10, 0, 1.0f, {}};
    for (int i = 0; i <= 10; ++i) r.labels.push_back({100 + 28 * i, std::to_string(-10 * i)});
    rows.push_back(r);
  }
  // The default span of 6: the rows are exact fractions of 280, rounded down.
  rows.push_back({1, 6, 0, 1.0f,
                  {{100, "0"}, {146, "-10"}, {193, "-20"}, {240, "-30"}, {286, "-40"}, {333, "-50"},
                   {380, "-60"}}});
  rows.push_back({1, 3, -2, 1.0f,
                  {{100, "20"}, {156, "10"}, {212, "0"}, {268, "-10"}, {324, "-20"}, {380, "-30"}}});
  rows.push_back({0, 6, 0, 1.0f,
                  {{380, "0.00"}, {352, "0.10"}, {324, "0.20"}, {296, "0.30"}, {268, "0.40"},
                   {240, "0.50"}, {212, "0.60"}, {184, "0.70"}, {156, "0.80"}, {128, "0.90"},
                   {100, "1.00"}}});
  rows.push_back({0, 6, 0, 0.05f,
                  {{380, "0.000"}, {352, "0.005"}, {324, "0.010"}, {296, "0.015"}, {268, "0.020"},
                   {240, "0.025"}, {212, "0.030"}, {184, "0.035"}, {156, "0.040"}, {128, "0.045"},
                   {100, "0.050"}}});

  for (const row& r : rows) {
    core::settings.log_amp_scale = r.log_amp_scale;
    core::settings.base_db = r.base_db;
    core::settings.top_db = r.top_db;
    core::settings.max_amp = r.max_amp;
    // Whatever the strip held before is erased.
    graphics::setfillstyle(graphics::SOLID_FILL, 5);
    graphics::bar(0, 90, 61, 390);
    amplitude_scale::draw_amplitude_labels();
    const std::vector<uint8_t> drawn = screen();
    EXPECT_EQ(first_difference(drawn, expected_strip(r.labels)), "")
        << "log " << r.log_amp_scale << " base " << r.base_db << " top " << r.top_db << " max_amp "
        << r.max_amp;
  }
}

}  // namespace
