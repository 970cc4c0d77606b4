// SPDX-License-Identifier: MIT
// The page's PNG encoder, read back by libpng: every pixel as it was given, in a
// file that any reader takes (CRCs, the stored blocks' lengths, the checksum).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/image.h"
#include "platform/host/window/png_encoder.h"

namespace {

constexpr int width = 640, height = 480;

TEST(PageScreenshot, EveryPixelComesBack) {
  // Each pixel differs from its neighbours in all three channels, so that a
  // row or a channel out of place, or a block boundary that drops a byte, shows.
  std::vector<uint32_t> rgb(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgb[size_t(y) * width + x] = uint32_t((x * 7 + y) & 0xFF) << 16 |
                                   uint32_t((y * 3 + x / 2) & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF);
  const std::string path =
      (std::filesystem::path(testing::TempDir()) / ("vuly-page-" + std::to_string(getpid()) + ".png")).string();
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::string refused;
  EXPECT_TRUE(host::png::encode(out, rgb.data(), &refused));
  std::fclose(out);

  const e2e::image img = e2e::read_png(path);
  std::filesystem::remove(path);
  ASSERT_TRUE(img.ok()) << "libpng refused the file";
  ASSERT_EQ(img.width, width);
  ASSERT_EQ(img.height, height);
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) wrong += img.at(x, y) != rgb[size_t(y) * width + x];
  EXPECT_EQ(wrong, 0);
}

}  // namespace
