// SPDX-License-Identifier: MIT
// Screenshots of a known screen, read back: PNG and PPM, each pixel in the colour
// of its DAC register, each 6-bit value v as (v * 4) + (v / 16).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/image.h"
#include "platform/host/window/screenshot.h"
#include "platform/pc/vga.h"
#include "support/analyser.h"

namespace {

namespace fs = std::filesystem;
// Draws a screen whose few marked pixels are known, has the screenshot code write it to a fresh
// directory, and reads the files back to compare colours. The fixture sets up the screen and
// directory before each test, so the tests share no files. The remaining tests cover how a name
// selects the format, what a failed write leaves behind, and how numbered names are chosen.
constexpr int width = 640, height = 480;

using e2e::dac_rgb;
using e2e::image;
using e2e::read_png;
using e2e::read_ppm;

// Colour c at (x, y), through the planes as the graphics driver writes them.
void put(int x, int y, int color) {
  const int offset = y * pc::vga::bytes_per_row + x / 8;
  // The leftmost of a byte's eight pixels is its high bit: x = 639 falls in byte 79 of its row,
  // under mask 0x01.
  const uint8_t bit = uint8_t(0x80 >> (x % 8));
  for (int p = 0; p < 4; ++p) {
    uint8_t& byte = pc::vga::plane_byte(p, offset);
    // Colour 6 (binary 0110) sets the bit in planes 1 and 2 and clears it in 0 and 3; without the
    // clearing, an earlier colour would mix in.
    byte = (color >> p & 1) ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
  }
  pc::vga::note_change();
}

class Screenshot : public analyser::PoweredOn {
 protected:
  void SetUp() override {
    PoweredOn::SetUp();
    // The mode comes first, so that the registers and pixels set below are applied on top of it.
    pc::vga::set_mode(0x12);
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = fs::path(testing::TempDir()) / ("vuly-shots-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A known screen: colour 0 everywhere, three marked pixels, and the DAC
    // registers behind them set to values that show the 6-to-8-bit widening.
    pc::vga::set_dac(0, 0, 0, 20);
    pc::vga::set_dac(pc::vga::attribute_palette[6], 63, 1, 16);  // colour 6 is register 20
    pc::vga::set_dac(pc::vga::attribute_palette[15], 40, 40, 40);
    put(0, 0, 6);
    put(639, 479, 15);
    put(320, 100, 6);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void expect_known_screen(const image& img) {
    ASSERT_EQ(img.width, width);
    ASSERT_EQ(img.height, height);
    EXPECT_EQ(img.at(0, 0), dac_rgb(63, 1, 16));
    // The literal checks dac_rgb itself: 63 gives 252 + 3 = 0xFF, 1 gives 4 + 0 = 0x04, 16 gives
    // 64 + 1 = 0x41.
    EXPECT_EQ(img.at(0, 0), 0xFF0441u);
    EXPECT_EQ(img.at(639, 479), dac_rgb(40, 40, 40));
    EXPECT_EQ(img.at(320, 100), dac_rgb(63, 1, 16));
    // Neighbours of the marked pixels must stay background, which catches swapped bits or a
    // shifted row.
    EXPECT_EQ(img.at(1, 0), dac_rgb(0, 0, 20));
    EXPECT_EQ(img.at(321, 100), dac_rgb(0, 0, 20));
    EXPECT_EQ(img.at(638, 479), dac_rgb(0, 0, 20));
  }

  fs::path dir_;
};

TEST_F(Screenshot, PngShowsTheDacColours) {
  const std::string path = (dir_ / "s.png").string();
  std::string error;
  ASSERT_TRUE(host::screenshot::write(path, &error)) << error;
  expect_known_screen(read_png(path));
}

TEST_F(Screenshot, PpmShowsTheSameAsThePng) {
  std::string error;
  ASSERT_TRUE(host::screenshot::write((dir_ / "s.ppm").string(), &error)) << error;
  ASSERT_TRUE(host::screenshot::write((dir_ / "s.png").string(), &error)) << error;
  const image ppm = read_ppm((dir_ / "s.ppm").string());
  expect_known_screen(ppm);
  // Compares the whole picture, not just the sampled pixels.
  EXPECT_EQ(ppm.rgb, read_png((dir_ / "s.png").string()).rgb);
}

TEST_F(Screenshot, TheFormatFollowsTheName) {
  using host::screenshot::format;
  EXPECT_EQ(host::screenshot::format_of("a.png"), format::png);
  // Only the last path component counts, in either case.
  EXPECT_EQ(host::screenshot::format_of("dir.ppm/A.PNG"), format::png);
  EXPECT_EQ(host::screenshot::format_of("a.PPM"), format::ppm);
  EXPECT_EQ(host::screenshot::format_of("a.bmp"), format::unknown);
  EXPECT_EQ(host::screenshot::format_of(".png"), format::unknown);
  EXPECT_EQ(host::screenshot::format_of("png"), format::unknown);
}

TEST_F(Screenshot, AShotThatCannotBeWrittenLeavesNothing) {
  std::string error;
  EXPECT_FALSE(host::screenshot::write((dir_ / "missing" / "s.png").string(), &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  EXPECT_FALSE(host::screenshot::write((dir_ / "s.gif").string(), &error));
  // Also shows that the absent directory was not created.
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(Screenshot, NumberedShotsTakeTheNextFreeNumber) {
  // The temporary stream closes at the end of this statement, so the file is complete before any
  // shot looks for a free number.
  std::ofstream(dir_ / "vuly-0001.png") << "someone else's";
  std::vector<uint32_t> rgb(size_t(width) * height);
  pc::vga::to_rgb(rgb.data());
  std::string error;
  const std::string first = host::screenshot::write_numbered(dir_.string(), rgb.data(), &error);
  EXPECT_EQ(first, (dir_ / "vuly-0002.png").string()) << error;
  const std::string second = host::screenshot::write_numbered(dir_.string(), rgb.data(), &error);
  EXPECT_EQ(second, (dir_ / "vuly-0003.png").string()) << error;
  expect_known_screen(read_png(second));
  std::ifstream kept(dir_ / "vuly-0001.png");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "someone else's");
}

}  // namespace
