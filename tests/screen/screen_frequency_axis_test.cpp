// SPDX-License-Identifier: MIT
// The frequency axis: the pan and zoom limits, which bin each column shows, the
// right-hand frequency, the amplitude tables rebuilt with it, and the labels.
#include "screen/frequency_axis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "platform/pc/vga.h"
#include "screen/amplitude_scale.h"
#include "screen/graphics.h"
#include "screen/screen_pixels.h"
#include "settings/run_state.h"
#include "settings/settings.h"
#include "support/analyser.h"

namespace {

using screen_pixels::first_difference;
using screen_pixels::screen;

using frequency_axis::column_bin;

// The screen has to be open even for tests that just read column_bin, because build_frequency_axis
// also draws the label strip below the spectrum.
struct FrequencyAxisTest : analyser::PoweredOn {
  void SetUp() override {
    PoweredOn::SetUp();
    screen_pixels::open_screen();
  }

  // All five inputs are set on each call because the build writes the held pan and zoom back into
  // the settings, so a value left from the call before may already be a corrected one. The
  // amplitude settings are not touched here; a test that depends on them sets them first.
  static void build(int32_t rate, int16_t length, int16_t log_axis, float base, float zoom) {
    core::settings.sample_rate = rate;
    core::settings.fft_length = length;
    core::settings.log_freq_scale = log_axis;
    core::settings.base_frequency = base;
    core::settings.frequency_factor = zoom;
    frequency_axis::build_frequency_axis();
  }
};

TEST_F(FrequencyAxisTest, DefaultLinearAxisShowsBinCInColumnC) {
  build(44100, 1024, 0, 0.0f, 1.0f);
  // One bin is 44100 / 1024 = 43.07 Hz wide and one column 22050 / 512 = 43.07 Hz, so no bin is
  // skipped or repeated.
  for (int c = 0; c < 512; ++c) ASSERT_EQ(column_bin[c], c) << c;
  EXPECT_EQ(column_bin[512], -1);  // bin N/2 is not kept
  EXPECT_EQ(core::settings.base_frequency, 0.0f);
  EXPECT_EQ(run_state::max_frequency, 22050.0f);
}

TEST_F(FrequencyAxisTest, DefaultLogarithmicAxisStartsAtBinOne) {
  build(44100, 1024, 1, 0.0f, 1.0f);
  // A logarithmic axis cannot start at 0 Hz, so the base is raised to bin 1, 44100 / 1024 Hz, and
  // written back.
  EXPECT_EQ(core::settings.base_frequency, 43.06640625f);
  EXPECT_EQ(column_bin[0], 1);
  // The 512 columns span a frequency ratio of 512, so column c stands at bin 2^(9c/512), rounded
  // to the nearest. Column 33 gives 1.495, still bin 1 and therefore -1; column 34 gives 1.513 and
  // starts bin 2. Column 76, at 2.52, starts bin 3 in the same way.
  for (int c = 1; c <= 33; ++c) ASSERT_EQ(column_bin[c], -1) << c;
  EXPECT_EQ(column_bin[34], 2);
  for (int c = 35; c <= 75; ++c) ASSERT_EQ(column_bin[c], -1) << c;
  EXPECT_EQ(column_bin[76], 3);
  EXPECT_EQ(column_bin[512], -1);
  EXPECT_FLOAT_EQ(run_state::max_frequency, 22050.0f);
}

TEST_F(FrequencyAxisTest, ShortLengthRepeatsEachBinOverFourColumns) {
  build(44100, 256, 0, 0.0f, 1.0f);
  // Column c stands at bin c / 4 and a half rounds up: column 2 gives 0.5 and starts bin 1. Bin 0
  // is thus left with two columns, and bin k starts at column 4k - 2. A column that would repeat
  // the bin before it holds -1.
  const int16_t start[] = {0, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3};
  for (int c = 0; c < 11; ++c) EXPECT_EQ(column_bin[c], start[c]) << c;
  for (int k = 1; k < 128; ++k) {
    EXPECT_EQ(column_bin[4 * k - 2], k) << k;
    EXPECT_EQ(column_bin[4 * k - 1], -1) << k;
  }
}

TEST_F(FrequencyAxisTest, ZoomIsHeldBetween1And16) {
  struct row { float given, kept; };
  // NaN compares false with both limits, so it needs its own row: it has to end at 1 like the
  // zooms that are too small.
  const row rows[] = {{0.5f, 1.0f}, {1.0f, 1.0f}, {4.0f, 4.0f}, {20.0f, 16.0f},
                      {-3.0f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
  for (const row& r : rows) {
    build(44100, 1024, 0, 0.0f, r.given);
    EXPECT_EQ(core::settings.frequency_factor, r.kept) << r.given;
  }
}

TEST_F(FrequencyAxisTest, PanIsHeldInsideTheBand) {
  struct row {
    int32_t rate;
    int16_t log_axis;
    float base, zoom;
    double kept, right_edge;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The linear axis is the band divided by the zoom: at zoom 4 it is 5512.5 Hz wide, so the base
  // goes no higher than 22050 - 5512.5 = 16537.5. The logarithmic axis divides the exponent
  // instead: at zoom 2 the right edge is the base times 512^(1/2) = 22.63, which holds the base to
  // 974.5 Hz.
  const row rows[] = {
      {44100, 0, -100.0f, 1.0f, 0.0, 22050.0},
      {44100, 0, 5000.0f, 1.0f, 0.0, 22050.0},        // the axis already spans the band
      {44100, 0, 20000.0f, 4.0f, 16537.5, 22050.0},   // pulled back: the right edge at H
      {44100, 0, 3000.0f, 4.0f, 3000.0, 8512.5},
      {11025, 0, 0.0f, 1.0f, 0.0, 5512.5},            // H 5512 < 5512.5: the lower limit holds
      {44100, 1, 1.0f, 1.0f, 44100.0 / 1024, 22050.0},  // below bin 1
      {44100, 1, 1e9f, 2.0f, 22050.0 / std::sqrt(512.0), 22050.0},  // at the upper limit
      {44100, 1, 500.0f, 2.0f, 500.0, 500.0 * std::sqrt(512.0)},
      {44100, 0, float(nan), 1.0f, 0.0, 22050.0},
  };
  for (const row& r : rows) {
    build(r.rate, 1024, r.log_axis, r.base, r.zoom);
    SCOPED_TRACE(testing::Message() << "rate " << r.rate << " log " << r.log_axis << " base " << r.base
                                    << " zoom " << r.zoom);
    EXPECT_FLOAT_EQ(core::settings.base_frequency, float(r.kept));
    EXPECT_FLOAT_EQ(run_state::max_frequency, float(r.right_edge));
  }
  // The odd rate leaves the last column without a bin.
  build(11025, 1024, 0, 0.0f, 1.0f);
  EXPECT_EQ(column_bin[512], -1);
  EXPECT_EQ(column_bin[511], 511);
}

// Whatever the settings, the renderer may read every entry: column 0 holds a bin,
// the others a bin or -1, every bin below N/2 and shown by one column at most.
TEST_F(FrequencyAxisTest, EveryMappingStaysInsideTheBins) {
  // The bases lie below the band, inside it and far above it, so both pan limits are met at each
  // zoom.
  for (int32_t rate : {5000, 11025, 44100, 88200})
    for (int16_t length = 8; length <= 2048; length = int16_t(length * 2))
      for (int16_t log_axis : {0, 1})
        for (float zoom : {1.0f, 1.5f, 4.0f, 8.0f, 10.4f, 12.0f, 16.0f})
          for (float base : {-1e9f, 0.0f, float(rate) / 5, 1e9f}) {
            build(rate, length, log_axis, base, zoom);
            const int half = length / 2;
            SCOPED_TRACE(testing::Message() << "rate " << rate << " N " << length << " log " << log_axis
                                            << " zoom " << zoom << " base " << base);
            ASSERT_GE(column_bin[0], 0);
            ASSERT_LT(column_bin[0], half);
            // Strictly rising bins are enough to prove that none has two columns; a -1 is passed
            // over and leaves the last bin as it was.
            int last = column_bin[0];
            for (int c = 1; c < 513; ++c) {
              if (column_bin[c] == -1) continue;
              ASSERT_GT(column_bin[c], last) << "column " << c;
              ASSERT_LT(column_bin[c], half) << "column " << c;
              last = column_bin[c];
            }
          }
}

// A short transform at high zoom has half a bin or less on the whole axis. Length 8 at zoom 16
// shows 4 / 16 = 0.25 bins from bin 3.75 on, which rounds to 4, the bin N/2 that is not kept.
// Column 0 must still hold a bin, so it takes N/2 - 1 = 3, and the other columns have nothing new
// to show.
TEST_F(FrequencyAxisTest, ColumnZeroPastTheLastBinShowsTheLastBin) {
  struct row { int16_t length, log_axis; float zoom; };
  for (const row& r : {row{8, 0, 16.0f}, row{8, 0, 9.0f}, row{16, 0, 16.0f}, row{8, 1, 12.0f}}) {
    build(44100, r.length, r.log_axis, 1e9f, r.zoom);
    EXPECT_EQ(column_bin[0], r.length / 2 - 1) << r.length << " " << r.log_axis << " " << r.zoom;
    for (int c = 1; c < 513; ++c) ASSERT_EQ(column_bin[c], -1) << c;
  }
}

TEST_F(FrequencyAxisTest, AmplitudeTablesFollowTheNewColumns) {
  core::settings.log_amp_scale = 1;
  // Length 256 leaves gaps between the bins, so both kinds of entry are met: the full scale and
  // offset where a bin starts, zeros elsewhere.
  build(44100, 256, 0, 0.0f, 1.0f);
  for (int c = 0; c < 513; ++c) {
    ASSERT_EQ(amplitude_scale::column_scale[c], column_bin[c] == -1 ? 0 : 56719) << c;
    ASSERT_EQ(amplitude_scale::column_offset[c], column_bin[c] == -1 ? 0 : 10310) << c;
  }
  // The same build now fills the linear tables, and length 1024 closes the gaps left by the first
  // pass. The offsets are not compared, since the linear axis does not write them.
  core::settings.log_amp_scale = 0;
  build(44100, 1024, 0, 0.0f, 1.0f);
  EXPECT_EQ(amplitude_scale::scale_shift, 22);
  for (int c = 0; c < 513; ++c)
    ASSERT_EQ(amplitude_scale::column_scale[c], column_bin[c] == -1 ? 0 : 35840) << c;
}

// ---- Labels -----------------------------------------------------------------

// The strip as it should read: 33 ticks over rows 383 to 386 in colour 13, and
// under each its number in colour 11, reading upwards from row 389 down.
std::vector<uint8_t> expected_strip(const std::vector<std::string>& labels) {
  // The reference is painted over the whole screen, so a caller must copy the picture under test
  // first. The labels need 33 entries, one for each tick.
  graphics::setfillstyle(graphics::SOLID_FILL, 0);
  graphics::bar(0, 0, 639, 479);
  graphics::settextjustify(graphics::CENTER_TEXT, graphics::TOP_TEXT);
  graphics::settextstyle(graphics::DEFAULT_FONT, graphics::VERT_DIR, 1);
  for (int i = 0; i <= 32; ++i) {
    graphics::setcolor(13);
    // Column c is drawn at x 64 + c, so tick i marks column 16i and the last tick, at x 576, marks
    // column 512.
    graphics::line(64 + 16 * i, 383, 64 + 16 * i, 386);
    graphics::setcolor(11);
    graphics::outtextxy(64 + 16 * i, 389, labels[i].c_str());
  }
  return screen();
}

TEST_F(FrequencyAxisTest, LabelsEverySixteenColumns) {
  struct row {
    int16_t log_axis;
    float base, zoom;
    double (*frequency)(int i);  // of column 16 i
    const char *first, *middle, *last;
  };
  // Ticks are 22050 / 32 = 689.06 Hz apart on the full linear axis and a quarter of that, 172.27
  // Hz, at zoom 4. The middle label of the last row is exactly 1000 + 16 * 172.265625 = 3756.25, a
  // tie that prints as 3756.2.
  const row rows[] = {
      {0, 0.0f, 1.0f, [](int i) { return i * 44100.0 / 64; }, "    0.0", "11025.0", "22050.0"},
      {1, 0.0f, 1.0f, [](int i) { return 44100.0 / 1024 * std::pow(512.0, i / 32.0); }, "   43.1",
       "  974.5", "22050.0"},
      {0, 1000.0f, 4.0f, [](int i) { return 1000 + i * 44100.0 / 256; }, " 1000.0", " 3756.2",
       " 6512.5"},
  };
  for (const row& r : rows) {
    core::settings.log_freq_scale = r.log_axis;
    core::settings.base_frequency = r.base;
    core::settings.frequency_factor = r.zoom;
    // Whatever the strip held before is erased.
    graphics::setfillstyle(graphics::SOLID_FILL, 5);
    graphics::bar(54, 383, 586, 469);
    frequency_axis::build_frequency_axis();
    const std::vector<uint8_t> drawn = screen();

    std::vector<std::string> labels;
    for (int i = 0; i <= 32; ++i) {
      char text[32];
      // Padding to seven characters gives each number the same length, so the decimal points line
      // up along the strip.
      std::snprintf(text, sizeof text, "%7.1f", r.frequency(i));
      labels.push_back(text);
    }
    SCOPED_TRACE(testing::Message() << "log " << r.log_axis << " base " << r.base << " zoom " << r.zoom);
    // The literals pin the row's own formula before its 33 results serve as the reference.
    EXPECT_EQ(labels[0], r.first);
    EXPECT_EQ(labels[16], r.middle);
    EXPECT_EQ(labels[32], r.last);
    EXPECT_EQ(first_difference(drawn, expected_strip(labels)), "");
  }
}

}  // namespace
