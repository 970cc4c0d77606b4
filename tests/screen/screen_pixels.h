// SPDX-License-Identifier: MIT
// The simulated screen for the screen tests: a freshly opened 640x480 screen,
// every pixel's colour, and the first pixel where two screens differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/vga.h"
#include "screen/graphics.h"

namespace screen_pixels {

// On a PC just powered on (analyser::PoweredOn).
inline void open_screen() {
  int driver = graphics::VGA, mode = graphics::VGAHI;
  graphics::initgraph(&driver, &mode, "");
}

inline std::vector<uint8_t> screen() {
  std::vector<uint8_t> pixels;
  pixels.reserve(size_t(pc::vga::width) * pc::vga::height);
  for (int y = 0; y < pc::vga::height; ++y)
    for (int x = 0; x < pc::vga::width; ++x) pixels.push_back(pc::vga::pixel(x, y));
  return pixels;
}

inline std::string first_difference(const std::vector<uint8_t>& got,
                                    const std::vector<uint8_t>& want) {
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "pixel (" + std::to_string(i % pc::vga::width) + ", " +
             std::to_string(i / pc::vga::width) + ") is " + std::to_string(got[i]) + ", not " +
             std::to_string(want[i]);
  return "";
}

}  // namespace screen_pixels
