// SPDX-License-Identifier: MIT
// The render pass takes its columns eight at a time where it can: on spectra of
// every level, with columns that share or lack a bin, on both axes, it must stand
// each bar and find the peak exactly where the conversions one column at a time
// put them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "dsp/fft.h"
#include "render/renderer.h"
#include "screen/amplitude_scale.h"
#include "screen/frequency_axis.h"
#include "screen/screen_pixels.h"
#include "settings/settings.h"

namespace {

using amplitude_scale::column_offset;
using amplitude_scale::column_scale;
using amplitude_scale::scale_shift;
using frequency_axis::column_bin;
constexpr int columns = renderer::columns;

struct expected_pass {
  std::vector<int16_t> tops;
  int32_t peak_power = 0;
  int16_t peak_bin = 0;
};

// The pass as the conversions give it, one column after another.
expected_pass one_by_one(const std::vector<int16_t>& data, bool log_axis) {
  expected_pass e;
  int16_t top = 380;
  for (int k = 0; k < columns; ++k) {
    const int16_t b = column_bin[k];
    if (b != -1) {
      const int j = fft::BitReversed[b];
      const int32_t power = renderer::bin_power(data[j], data[j + 1]);
      if (power > e.peak_power) {
        e.peak_power = power;
        e.peak_bin = b;
      }
      const int32_t value = log_axis ? renderer::log_value(power, column_offset[k])
                                     : renderer::linear_value(power);
      top = renderer::bar_top(column_scale[k], value, scale_shift);
    }
    e.tops.push_back(top);
  }
  return e;
}

struct RendererColumns : testing::Test {
  std::vector<int16_t> data = std::vector<int16_t>(1024);

  void SetUp() override {
    core::reset();
    screen_pixels::open_screen();
    renderer::reset();
    fft::build_fft_tables(1024);
    fft::fft_data = data.data();
  }
  void TearDown() override {
    fft::free_fft_tables();
    fft::fft_data = nullptr;
    core::reset();
  }
};

TEST_F(RendererColumns, EveryColumnStandsWhereTheConversionsOneByOnePutIt) {
  struct layout {
    const char* name;
    int without_bin;  // one column in this many has none (0: all have one)
    bool shared;      // neighbouring columns on the same bin
  };
  const layout layouts[] = {
      {"one bin each, 0 and 511 among them", 0, false},
      {"some without", 7, false},
      {"shared and some without", 5, true},
  };
  std::mt19937 random(17);
  std::uniform_int_distribution<int> part(-32768, 32767), bits(0, 15), pick(0, 99);
  std::uniform_int_distribution<int> any_bin(0, 511), offset(-32768, 32767), scale(0, 65535);
  for (const layout& l : layouts) {
    for (int pass = 0; pass < 40; ++pass) {
      const bool log_axis = pass % 2 == 1;
      core::settings.log_amp_scale = int16_t(log_axis);
      for (int k = 0; k < columns; ++k) {
        column_bin[k] = int16_t(l.shared ? k / 2 : (k < 512 ? k : any_bin(random)));
        if (l.without_bin && k > 0 && k % l.without_bin == 0) column_bin[k] = -1;
        column_offset[k] = int16_t(offset(random));
        column_scale[k] = uint16_t(pass % 4 < 2 ? scale(random) : scale(random) >> 8);
      }
      scale_shift = int16_t(pass % 5 == 0 ? 31 : bits(random) + 8);
      // Levels from silence to full scale, some bins at -32768 in both parts.
      for (int b = 0; b < 512; ++b) {
        const int j = fft::BitReversed[b];
        const int chance = pick(random);
        const int shift = bits(random);
        data[j] = int16_t(chance < 5 ? -32768 : part(random) >> shift);
        data[j + 1] = int16_t(chance < 5 ? -32768 : chance < 10 ? 0 : part(random) >> shift);
      }
      const expected_pass e = one_by_one(data, log_axis);
      renderer::render_pass();
      for (int k = 0; k < columns; ++k)
        ASSERT_EQ(renderer::column_height[k], e.tops[k])
            << l.name << ", pass " << pass << ", column " << k;
      EXPECT_EQ(renderer::peak_power, e.peak_power) << l.name << ", pass " << pass;
      EXPECT_EQ(renderer::peak_bin, e.peak_bin) << l.name << ", pass " << pass;
      EXPECT_EQ(renderer::bar_height, e.tops.back()) << l.name << ", pass " << pass;
    }
  }
}

}  // namespace
