// SPDX-License-Identifier: MIT
// Screenshots read back for end-to-end tests: PNG (libpng) and binary PPM.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace e2e {

// Reads a screenshot into packed 8-bit RGB so that tests can compare single pixels, as 0xRRGGBB,
// with dac_rgb. Both readers fill the image only after the whole picture is read, so a failure
// leaves it 0 by 0 and ok() false. Check ok() before at(), which does no bounds check.
struct image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
  bool ok() const { return width > 0 && height > 0; }
  uint32_t at(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

// The colour a 6-bit DAC value shows as: (v * 4) + (v / 16).
constexpr uint32_t dac_rgb(int r, int g, int b) {
  // The added v / 16 stretches the range to full white: 63 gives 252 + 3 = 255, and 55 gives 223.
  auto c = [](int v) { return uint32_t(v * 4 + v / 16); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

inline image read_png(const std::string& path) {
  image img;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return img;
  // Must precede the sizing of the buffer, since PNG_IMAGE_SIZE depends on the format.
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> data(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, data.data(), 0, nullptr)) return img;
  img.width = int(png.width);
  img.height = int(png.height);
  img.rgb = std::move(data);
  return img;
}

inline image read_ppm(const std::string& path) {
  image img;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return img;
  int w = 0, h = 0, max = 0;
  // fgetc takes the single whitespace byte after the maximum; left unread, it would shift every
  // sample by one.
  if (std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && max == 255 && std::fgetc(f) != EOF) {
    std::vector<uint8_t> data(size_t(w) * h * 3);
    if (std::fread(data.data(), 1, data.size(), f) == data.size()) {
      img.width = w;
      img.height = h;
      img.rgb = std::move(data);
    }
  }
  std::fclose(f);
  return img;
}

}  // namespace e2e
