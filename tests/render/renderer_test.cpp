// SPDX-License-Identifier: MIT
// The spectrum renderer: the conversions from a bin to a bar top, the VGA
// registers around the bar writes, the incremental AND/OR passes, decay, the
// peak and its readout, and a whole screen checked pixel by pixel.
#include "render/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "dsp/fft.h"
#include "platform/pc/io.h"
#include "platform/pc/machine.h"
#include "platform/pc/vga.h"
#include "screen/amplitude_scale.h"
#include "screen/frequency_axis.h"
#include "screen/graphics.h"
#include "screen/layout.h"
#include "screen/screen_pixels.h"
#include "settings/run_state.h"
#include "settings/settings.h"
#include "support/analyser.h"

namespace {

using amplitude_scale::column_offset;
using amplitude_scale::column_scale;
using amplitude_scale::scale_shift;
using frequency_axis::column_bin;
using renderer::column_height;

// ---- The conversions ----------------------------------------------------------

TEST(RendererValues, PowerOfABinSaturatesAtTheTopOf32Bits) {
  struct row { int16_t re, im; int32_t power; };
  const row rows[] = {
      {0, 0, 0},
      {3, -4, 25},
      {-32768, 0, 1 << 30},
      {32767, 32767, 2147352578},
      {-32768, 32767, 2147418113},
      {-32768, -32768, INT32_MAX},  // 2^31 does not fit
  };
  for (const row& r : rows) EXPECT_EQ(renderer::bin_power(r.re, r.im), r.power) << r.re << ", " << r.im;
}

TEST(RendererValues, LogTableHoldsTheFractionOfADoubling) {
  EXPECT_EQ(renderer::log2_table[0], -10000);
  for (int v = 1; v < 32; ++v)
    EXPECT_EQ(renderer::log2_table[v], std::lround(1024 * std::log2(v / 16.0))) << v;
}

TEST(RendererValues, LogValueIs1024TimesLog2LessTheOffset) {
  struct row { int32_t power; int16_t offset; int32_t value; };
  const row rows[] = {
      {0, 0, 0},                    // entry 0, -10000, ends at 0
      {0, -5000, 0},
      {1, 0, 0},                    // 4096 - 4096
      {16, 0, 4096},
      {31, 0, 4096 + 977},
      {32, 0, 5120},
      {32, 1000, 4120},
      {1 << 30, 0, 30720},
      {1 << 30, 10310, 30720 - 10310},
      {INT32_MAX, 0, 4096 + 26 * 1024 + 977},
      {32, 20000, 0},               // below the bottom of the axis
      // The table entry less the offset wraps in 16 bits: -10000 - 30000 is -40000,
      // which reads as 25536.
      {0, 30000, 4096 + 25536},
      {1 << 30, -32768, 0},         // 0 - (-32768) wraps to -32768
  };
  for (const row& r : rows)
    EXPECT_EQ(renderer::log_value(r.power, r.offset), r.value) << r.power << " less " << r.offset;
}

TEST(RendererValues, LogValuesEightAtATimeAreTheLogValuesOneByOne) {
  // Every power below 2^16, every bit width and top five bits with the lowest
  // and highest rest, around every power of two (where a float conversion
  // rounds up), and random ones.
  std::vector<int32_t> powers;
  for (int32_t p = 0; p < 1 << 16; ++p) powers.push_back(p);
  for (int width = 6; width <= 31; ++width) {
    const int low_bits = width - 5;
    const int64_t rest = (int64_t(1) << low_bits) - 1;
    for (int64_t top = 16; top < 32; ++top)
      for (const int64_t low : {int64_t(0), int64_t(1), rest / 2, rest - 1, rest})
        if ((top << low_bits | low) <= INT32_MAX) powers.push_back(int32_t(top << low_bits | low));
  }
  for (int k = 16; k <= 31; ++k)
    for (int64_t p = (int64_t(1) << k) - 300; p <= (int64_t(1) << k) + 300; ++p)
      if (p <= INT32_MAX) powers.push_back(int32_t(p));
  std::mt19937 random(3);
  std::uniform_int_distribution<int32_t> any(0, INT32_MAX);
  for (int i = 0; i < 200000; ++i) powers.push_back(any(random));

  // The same offset in every column, and one of its own in each (where the
  // difference wraps in 16 bits too).
  const int n = int(powers.size());
  std::vector<std::vector<int16_t>> offset_sets;
  for (const int16_t offset : {0, 1, -1, 977, 4096, -4096, 10000, -10000, 12345, 22768, -22768,
                               INT16_MAX, INT16_MIN})
    offset_sets.push_back(std::vector<int16_t>(n, offset));
  std::vector<int16_t> mixed(n);
  for (int k = 0; k < n; ++k) mixed[k] = int16_t(k * 7919);
  offset_sets.push_back(mixed);

  std::vector<int32_t> values(n);
  for (const std::vector<int16_t>& offsets : offset_sets) {
    renderer::log_values(powers.data(), offsets.data(), values.data(), n);
    for (int k = 0; k < n; ++k)
      ASSERT_EQ(values[k], renderer::log_value(powers[k], offsets[k]))
          << powers[k] << " less " << offsets[k];
  }
}

TEST(RendererValues, LinearValueIsTheNewtonRootFrom32) {
  struct row { int32_t power, root; };
  const row rows[] = {{0, 1},    {1, 1},          {2, 1},        {3, 1},           {4, 2},
                      {8, 3},    {100, 10},       {1000000, 1000}, {1 << 30, 32768}, {INT32_MAX, 46340}};
  for (const row& r : rows) EXPECT_EQ(renderer::linear_value(r.power), r.root) << r.power;

  // floor(sqrt) or one more, over the whole range; exact on squares.
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> any(0, INT32_MAX);
  for (int i = 0; i < 100000; ++i) {
    const int32_t p = i < 50000 ? i : any(random);
    const int32_t floor_root = int32_t(std::sqrt(double(p)));
    const int32_t root = renderer::linear_value(p);
    ASSERT_TRUE(root == floor_root || root == floor_root + 1 || (p < 4 && root == 1)) << p << " " << root;
  }
  for (int32_t v = 1; v <= 32768; ++v) ASSERT_EQ(renderer::linear_value(v * v), v) << v;
}

// The root as Newton's loop from 32 takes it, division by division.
int32_t newton_root_from_32(int32_t power) {
  int32_t root = 32, quotient = 0;
  do {
    quotient = power / root;
    root = (root + quotient) >> 1;
  } while (root - quotient > 1 || quotient - root > 1);
  return root;
}

TEST(RendererValues, LinearValueEndsWhereNewtonsLoopEnds) {
  // Around every square, where the loop may end one above the floor, and a
  // stretch of small and of random powers.
  for (int32_t v = 1; v <= 46341; ++v) {
    for (int64_t p = int64_t(v) * v - 2; p <= int64_t(v) * v + 1; ++p) {
      if (p < 0 || p > INT32_MAX) continue;
      ASSERT_EQ(renderer::linear_value(int32_t(p)), newton_root_from_32(int32_t(p))) << p;
    }
  }
  std::mt19937 random(11);
  std::uniform_int_distribution<int32_t> any(0, INT32_MAX);
  for (int i = 0; i < 200000; ++i) {
    const int32_t p = i < 100000 ? i : any(random);
    ASSERT_EQ(renderer::linear_value(p), newton_root_from_32(p)) << p;
  }
}

TEST(RendererValues, LinearValuesOfAWholePassAreTheLinearValuesOneByOne) {
  // Passes of 513 powers: the squares and their neighbours (where the loop may end
  // one above), the top of the range, random ones; in each pass after the first,
  // some runs of eight as the pass before left them, so that the kept roots and
  // the runs taken together (four, and those left over) both serve.
  std::vector<int32_t> tricky;
  for (int32_t v = 1; v <= 46340; v += 97)
    for (int64_t p = int64_t(v) * v - 2; p <= int64_t(v) * v + 2 * v; p += v)
      if (p >= 0 && p <= INT32_MAX) tricky.push_back(int32_t(p));
  for (int32_t p = INT32_MAX - 600; p < INT32_MAX; ++p) tricky.push_back(p);
  tricky.push_back(INT32_MAX);
  std::mt19937 random(5);
  std::uniform_int_distribution<int32_t> any(0, INT32_MAX);
  std::uniform_int_distribution<int> coin(0, 3);
  std::uniform_int_distribution<size_t> pick(0, tricky.size() - 1);

  renderer::reset();
  std::vector<int32_t> powers(513, 0);
  for (int pass = 0; pass < 400; ++pass) {
    for (int run = 0; run * 8 < 513; ++run) {
      if (pass > 0 && coin(random) == 0) continue;  // as the pass before
      for (int k = run * 8; k < std::min(513, run * 8 + 8); ++k)
        powers[k] = coin(random) == 0 ? any(random) : tricky[pick(random)];
    }
    const int n = pass % 5 == 4 ? 1 + int(pick(random) % 513) : 513;
    std::vector<int32_t> values(powers.begin(), powers.begin() + n);
    renderer::linear_values(values.data(), n);
    for (int k = 0; k < n; ++k)
      ASSERT_EQ(values[k], renderer::linear_value(powers[k])) << "pass " << pass << " slot " << k;
  }
}

TEST(RendererValues, BarTopLiesBetweenRows100And380) {
  struct row { uint16_t scale; int32_t value; int16_t shift; int16_t top; };
  const row rows[] = {
      {1, 0, 0, 380},
      {1, 280, 0, 100},
      {1, 281, 0, 100},
      {1, 279, 0, 101},
      {35840, 32768, 22, 100},       // 280 exactly
      {56719, 20410, 22, 104},
      {65535, 65535, 0, 100},        // the product needs all 32 bits, unsigned
      {65535, 65535, 31, 379},       // 4294836225 >> 31 is 1: a logical shift
      {65535, 46341, 16, 100},
  };
  for (const row& r : rows)
    EXPECT_EQ(renderer::bar_top(r.scale, r.value, r.shift), r.top)
        << r.scale << " * " << r.value << " >> " << r.shift;
}

// ---- The render pass on small fixtures ------------------------------------------

struct RendererTest : analyser::PoweredOn {
  std::vector<int16_t> data = std::vector<int16_t>(2048);
  std::vector<int32_t> held = std::vector<int32_t>(1024);

  void SetUp() override {
    PoweredOn::SetUp();
    screen_pixels::open_screen();
    fft::fft_data = data.data();
    renderer::decay_power = held.data();
    fft::build_fft_tables(1024);
    // Column c on bin c, the last column without one; on the linear axis with no
    // shift and a scale of 1 a bar is as high as the bin's magnitude.
    for (int c = 0; c < 512; ++c) column_bin[c] = int16_t(c);
    column_bin[512] = -1;
    for (int c = 0; c < 513; ++c) {
      column_scale[c] = 1;
      column_offset[c] = 0;
    }
    scale_shift = 0;
  }

  void TearDown() override {
    fft::free_fft_tables();
    fft::fft_data = nullptr;
    renderer::decay_power = nullptr;
    PoweredOn::TearDown();
  }

  void set_bin(int bin, int16_t re, int16_t im = 0) {
    const int j = fft::BitReversed[bin];
    data[j] = re;
    data[j + 1] = im;
  }
  // With the fixture's tables a magnitude of 380 - top puts the bar top at top.
  // A silent bin still reads 1, so the bottom row alone needs a scale of 0.
  void show(int bin, int top) {
    set_bin(bin, int16_t(380 - top));
    column_scale[bin] = top == 380 ? 0 : 1;
  }
  void silence() { std::fill(data.begin(), data.end(), int16_t(0)); }
};

// Rows 100 to 380 of screen column x, as colours.
std::vector<uint8_t> column_pixels(int x) {
  std::vector<uint8_t> pixels;
  for (int y = 100; y <= 380; ++y) pixels.push_back(pc::vga::pixel(x, y));
  return pixels;
}

std::vector<uint8_t> bar_of(int top, int color = 12) {
  std::vector<uint8_t> pixels;
  for (int y = 100; y <= 380; ++y) pixels.push_back(y >= top ? uint8_t(color) : uint8_t(0));
  return pixels;
}

TEST_F(RendererTest, RegistersAroundTheBarWrites) {
  using pc::io::access;
  // Write mode 3 and read mode 1 before: only bits 4 to 6 survive.
  pc::io::out(0x3CE, 0x05);
  pc::io::out(0x3CF, 0x7B);
  pc::io::trace_start();
  renderer::render_pass();
  pc::io::trace_stop();
  const std::vector<access> expected = {
      {0x3CE, 0x01, true}, {0x3CF, 0x00, true},  // no set/reset
      {0x3CE, 0x03, true}, {0x3CF, 0x00, true},  // no rotation, replace
      {0x3CE, 0x04, true}, {0x3CF, 0x03, true},  // read plane 3
      {0x3CE, 0x05, true}, {0x3CF, 0x7B, false}, {0x3CF, 0x70, true},  // write mode 0, read mode 0
      {0x3CE, 0x08, true}, {0x3CF, 0xFF, true},  // every bit
      {0x3C4, 0x02, true}, {0x3C5, 0x0C, true},  // planes 2 and 3
      {0x3C4, 0x02, true}, {0x3C5, 0x0F, true},  // the bars done: all four planes again
  };
  EXPECT_EQ(pc::io::trace(), expected);
}

TEST_F(RendererTest, OnlyThePixelsBetweenTheOldAndTheNewTopChange) {
  struct row { int old_top, new_top; };
  const row rows[] = {{200, 150}, {150, 200}, {250, 250}, {380, 100}, {100, 380}, {380, 379}};
  const int bin = 37, x = 64 + bin;
  for (const row& r : rows) {
    graphics::setfillstyle(graphics::SOLID_FILL, 0);
    graphics::bar(64, 100, 576, 380);
    renderer::reset();
    show(bin, r.old_top);
    renderer::render_pass();
    ASSERT_EQ(column_pixels(x), bar_of(r.old_top));
    // A pixel above both tops is not the renderer's: it stays as it is.
    const int above = std::min(r.old_top, r.new_top) - 1;
    if (above >= 100) graphics::putpixel(x, above, 12);

    show(bin, r.new_top);
    renderer::render_pass();
    std::vector<uint8_t> expected = bar_of(r.new_top);
    if (above >= 100) expected[above - 100] = 12;
    EXPECT_EQ(column_pixels(x), expected) << r.old_top << " -> " << r.new_top;
    EXPECT_EQ(column_height[bin], r.new_top);
  }
}

TEST_F(RendererTest, BarsTouchOnlyPlanes2And3InsideTheArea) {
  // Planes 0 and 1 of the whole area full: the bars must leave them so.
  for (int plane : {0, 1})
    for (int y = 99; y <= 381; ++y)
      for (int byte = 8; byte <= 72; ++byte) pc::vga::plane_byte(plane, y * 80 + byte) = 0xFF;
  for (int b = 0; b < 512; ++b) show(b, 100 + b % 281);
  renderer::render_pass();
  for (int plane : {0, 1})
    for (int y = 99; y <= 381; ++y)
      for (int byte = 8; byte <= 72; ++byte)
        ASSERT_EQ(pc::vga::plane_byte(plane, y * 80 + byte), 0xFF) << plane << " " << y << " " << byte;
  // Rows 99 and 381, inside the frame, are never written.
  for (int x = 64; x <= 576; ++x) {
    ASSERT_EQ(pc::vga::pixel(x, 99), 3) << x;
    ASSERT_EQ(pc::vga::pixel(x, 381), 3) << x;
  }
}

TEST_F(RendererTest, AColumnWithoutABinRepeatsTheBarToItsLeft) {
  show(10, 200);
  show(11, 120);  // shown by no column: no bar, no peak, no decay
  held[11] = 77;
  column_bin[11] = column_bin[12] = column_bin[13] = -1;
  show(14, 300);
  core::settings.decay_mode = 1;
  core::settings.decay_factor = 1.0f;
  renderer::render_pass();
  for (int k : {10, 11, 12, 13}) EXPECT_EQ(column_height[k], 200) << k;
  EXPECT_EQ(column_height[14], 300);
  EXPECT_EQ(held[11], 77);
  EXPECT_EQ(held[10], 180 * 180);
  EXPECT_EQ(renderer::peak_bin, 10);
  for (int k : {11, 12, 13}) EXPECT_EQ(column_pixels(64 + k), bar_of(200)) << k;
}

TEST_F(RendererTest, BarsOnPowersJustBelowASquareStandWhereNewtonsLoopPutsThem) {
  // 8 = 2^2 + 2^2 and 80 = 8^2 + 4^2: Newton's loop ends one above the floor of
  // their roots, on 3 and 9. Two passes: the second finds the same powers.
  set_bin(17, 2, 2);
  set_bin(20, 8, 4);
  set_bin(21, 9);
  for (int pass = 0; pass < 2; ++pass) {
    renderer::render_pass();
    EXPECT_EQ(column_height[17], 380 - 3) << pass;
    EXPECT_EQ(column_height[20], 380 - 9) << pass;
    EXPECT_EQ(column_height[21], 380 - 9) << pass;
    EXPECT_EQ(column_height[18], 380 - 1) << pass;  // a silent bin reads 1
  }
}

TEST_F(RendererTest, EveryPassStartsFromRow380) {
  show(511, 150);
  renderer::render_pass();
  EXPECT_EQ(column_height[512], 150);  // repeats column 511
  // A column 0 without a bin does not take the last column of the pass before.
  column_bin[0] = -1;
  renderer::render_pass();
  EXPECT_EQ(column_height[0], 380);
  EXPECT_EQ(column_pixels(64), bar_of(380));
}

TEST_F(RendererTest, AResetForgetsWhereTheBinsElementsLay) {
  // A pass remembers where each column's bin lies in the transform's output, for
  // as long as the table's address and the length stay. Tables put in the same
  // place after a reset are read again: here bins 9 and 10 trade elements.
  show(9, 200);
  show(10, 300);
  renderer::render_pass();
  ASSERT_EQ(column_height[9], 200);
  silence();
  std::swap(fft::BitReversed[9], fft::BitReversed[10]);
  renderer::reset();
  show(9, 150);
  show(10, 250);
  renderer::render_pass();
  EXPECT_EQ(column_height[9], 150);
  EXPECT_EQ(column_height[10], 250);
}

TEST_F(RendererTest, ValuesBeyondTheAxisStopAtRow100) {
  for (int c = 0; c < 513; ++c) column_scale[c] = 65535;
  set_bin(3, -32768, -32768);  // 46340 * 65535: far beyond 280
  set_bin(4, 280);
  column_scale[4] = 1;
  renderer::render_pass();
  EXPECT_EQ(column_height[3], 100);
  EXPECT_EQ(column_height[4], 100);
  EXPECT_EQ(column_pixels(67), bar_of(100));
  EXPECT_EQ(pc::vga::pixel(67, 99), 0);
}

TEST_F(RendererTest, LogarithmicAxisThroughTheTables) {
  core::settings.log_amp_scale = 1;
  amplitude_scale::build_log_amp_scale(frequency_axis::column_bin);
  set_bin(1, -32768);    // full scale: row 104
  set_bin(2, 0);         // silence: one pixel at row 380
  set_bin(3, 3277);      // -20 dB: 2 * 46 pixels lower than full scale, within rounding
  renderer::render_pass();
  EXPECT_EQ(column_height[1], 104);
  EXPECT_EQ(column_height[2], 380);
  EXPECT_NEAR(column_height[3], 104 + 92, 1);
  EXPECT_EQ(column_pixels(66), bar_of(380));
}

TEST_F(RendererTest, PeakIsTheLeftmostOfTheStrongest) {
  set_bin(40, 300, 400);
  set_bin(90, -500);
  set_bin(200, 400, -300);
  renderer::render_pass();
  EXPECT_EQ(renderer::peak_power, 250000);
  EXPECT_EQ(renderer::peak_bin, 40);
  silence();
  renderer::render_pass();
  EXPECT_EQ(renderer::peak_power, 0);
  EXPECT_EQ(renderer::peak_bin, 0);
}

TEST_F(RendererTest, DecayHalvesTheHeldPowerEachPassUnlessFrozen) {
  core::settings.decay_mode = 1;
  core::settings.decay_factor = 0.5f;
  held[5] = 1000;
  for (int32_t shown : {500, 250, 125, 62, 31}) {
    renderer::render_pass();
    EXPECT_EQ(held[5], shown);
    EXPECT_EQ(renderer::peak_power, shown);
    EXPECT_EQ(renderer::peak_bin, 5);
  }
  run_state::frozen = 1;
  for (int pass = 0; pass < 3; ++pass) {
    renderer::render_pass();
    EXPECT_EQ(held[5], 31);
  }
  // A new power above the held one replaces it.
  run_state::frozen = 0;
  set_bin(5, 100);
  renderer::render_pass();
  EXPECT_EQ(held[5], 10000);
}

TEST_F(RendererTest, HeldPowersThatOutgrow32BitsStayAtTheTop) {
  core::settings.decay_mode = 1;
  struct row { float factor; int32_t held, after; };
  const row rows[] = {
      {1.5f, 2000000000, INT32_MAX},
      {1.0f, INT32_MAX, INT32_MAX},
      {4.0f, INT32_MAX, INT32_MAX},
      {1.5f, 1000, 1500},
  };
  for (const row& r : rows) {
    core::settings.decay_factor = r.factor;
    held[9] = r.held;
    renderer::render_pass();
    EXPECT_EQ(held[9], r.after) << r.factor << " * " << r.held;
  }
  // A power of 2^31 is held as 2^31 - 1, and does not turn negative.
  core::settings.decay_factor = 0.5f;
  held[9] = 0;
  set_bin(9, -32768, -32768);
  renderer::render_pass();
  EXPECT_EQ(held[9], INT32_MAX);
  EXPECT_EQ(renderer::peak_power, INT32_MAX);
}

// The readout area as it should look: the number in colour 14 from (560, 470).
std::vector<uint8_t> readout_rows() {
  std::vector<uint8_t> pixels;
  for (int y = 466; y < 480; ++y)
    for (int x = 480; x < 640; ++x) pixels.push_back(pc::vga::pixel(x, y));
  return pixels;
}

TEST_F(RendererTest, PeakReadoutShowsThePeakFrequency) {
  struct row { int bin; const char* text; };
  const row rows[] = {{-1, "    0.0"}, {100, " 4306.6"}, {511, "22006.9"}};
  run_state::peak_display = 1;
  for (const row& r : rows) {
    silence();
    if (r.bin >= 0) set_bin(r.bin, 1000);
    graphics::setfillstyle(graphics::SOLID_FILL, 5);
    graphics::bar(560, 470, 623, 477);  // the number before
    renderer::render_pass();
    const std::vector<uint8_t> drawn = readout_rows();

    graphics::setfillstyle(graphics::SOLID_FILL, 0);
    graphics::bar(480, 466, 639, 479);
    graphics::settextjustify(graphics::LEFT_TEXT, graphics::TOP_TEXT);
    graphics::settextstyle(graphics::DEFAULT_FONT, graphics::HORIZ_DIR, 1);
    graphics::setcolor(14);
    graphics::outtextxy(560, 470, r.text);
    EXPECT_EQ(drawn, readout_rows()) << r.text;
  }
  // Off, the readout is left alone.
  run_state::peak_display = 0;
  graphics::setfillstyle(graphics::SOLID_FILL, 5);
  graphics::bar(560, 470, 623, 477);
  renderer::render_pass();
  EXPECT_EQ(pc::vga::pixel(600, 474), 5);
}

// However the bars moved before, the screen after a pass is the one a first pass
// over a cleared area would draw.
TEST_F(RendererTest, IncrementalPassesDrawWhatAFreshPassDraws) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> part(-32768, 32767), scale_bits(0, 15), coin(0, 1);
  for (int16_t log_axis : {0, 1}) {
    core::settings.log_amp_scale = log_axis;
    core::settings.fft_length = 256;
    fft::free_fft_tables();
    fft::build_fft_tables(256);
    frequency_axis::build_frequency_axis();  // 128 bins over 513 columns, -1 between
    for (int pass = 0; pass < 12; ++pass) {
      for (int b = 0; b < 128; ++b) {
        // Magnitudes over the whole range, loud and quiet.
        const int bits = scale_bits(random);
        set_bin(b, int16_t(part(random) >> bits), int16_t(part(random) >> bits));
      }
      if (coin(random)) column_bin[100 + pass] = -1;
      renderer::render_pass();
    }
    std::vector<std::vector<uint8_t>> incremental;
    for (int x = 64; x <= 576; ++x) incremental.push_back(column_pixels(x));

    graphics::setfillstyle(graphics::SOLID_FILL, 0);
    graphics::bar(64, 100, 576, 380);
    renderer::reset();
    renderer::render_pass();
    for (int x = 64; x <= 576; ++x) ASSERT_EQ(incremental[x - 64], column_pixels(x)) << "x " << x;
  }
}

// ---- The whole screen -----------------------------------------------------------

TEST_F(RendererTest, KnownSpectrumOnTheScreenPixelByPixel) {
  // Start-up as the program does it, with the default settings.
  layout::load_palette();
  layout::draw_frame();
  frequency_axis::build_frequency_axis();
  amplitude_scale::draw_amplitude_labels();
  renderer::reset();

  // A ramp over the band, one bin at full scale and one beyond it.
  for (int b = 0; b < 512; ++b) set_bin(b, int16_t(64 * b));
  set_bin(300, -32768, -32768);
  set_bin(400, 0, -32768);
  renderer::render_pass();

  // The default linear axis: 35840 / 2^22 pixels per unit of magnitude.
  auto top_of = [](int bin) {
    const int64_t magnitude = bin == 0 ? 1 : bin == 300 ? 46340 : bin == 400 ? 32768 : 64 * bin;
    const int64_t v = (35840 * magnitude) >> 22;
    return v > 280 ? 100 : int(380 - v);
  };
  for (int y = 98; y <= 382; ++y) {
    for (int x = 62; x <= 578; ++x) {
      const bool frame = y == 98 || y == 382 || x == 62 || x == 578;
      int expected = 0;
      if (frame) {
        expected = 13;
      } else if (x >= 64 && x <= 576 && y >= 100 && y <= 380) {
        const int bin = std::min(x - 64, 511);  // column 512 repeats column 511
        expected = y >= top_of(bin) ? 12 : 0;
      }
      ASSERT_EQ(pc::vga::pixel(x, y), expected) << "pixel " << x << ", " << y;
    }
  }
  EXPECT_EQ(top_of(511), 101);
  EXPECT_EQ(column_height[300], 100);
  EXPECT_EQ(column_height[400], 100);

  // The amplitude ticks: x 58 to 61 on every 28th row up from 380, clear between
  // them and their numbers.
  for (int i = 0; i <= 10; ++i) {
    const int y = 380 - 28 * i;
    for (int x = 55; x <= 61; ++x) ASSERT_EQ(pc::vga::pixel(x, y), x >= 58 ? 13 : 0) << x << ", " << y;
  }
  // The frequency ticks: rows 383 to 386 under every 16th column, and nothing
  // beside them.
  for (int i = 0; i <= 32; ++i) {
    const int x = 64 + 16 * i;
    for (int y = 383; y <= 388; ++y) {
      ASSERT_EQ(pc::vga::pixel(x, y), y <= 386 ? 13 : 0) << x << ", " << y;
      ASSERT_EQ(pc::vga::pixel(x - 1, y), 0) << x - 1 << ", " << y;
      ASSERT_EQ(pc::vga::pixel(x + 1, y), 0) << x + 1 << ", " << y;
    }
  }
  // Bars show in the graph colour (30, 35, 60 in the DAC).
  std::vector<uint32_t> rgb(640 * 480);
  pc::vga::to_rgb(rgb.data());
  EXPECT_EQ(rgb[380 * 640 + 64], (30u * 4 + 1) << 16 | (35u * 4 + 2) << 8 | (60u * 4 + 3));
}

}  // namespace
