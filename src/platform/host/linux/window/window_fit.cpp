// SPDX-License-Identifier: MIT
#include "platform/host/linux/window/window_fit.h"

#include <algorithm>
#include <cstdint>

#include "platform/pc/vga.h"

namespace host::window_fit {
namespace {

// Integer arithmetic that places the screen in a drawable area and sizes the first window. fit()
// does the placing; first_window() borrows its shrunk size when no whole scale fits, then centres
// the result itself. Nothing is kept between calls.
constexpr int width = pc::vga::width;
constexpr int height = pc::vga::height;

}  // namespace

bool whole_scale(int out_w, int out_h) { return out_w >= width && out_h >= height; }

rect fit(int out_w, int out_h) {
  rect r;
  if (out_w <= 0 || out_h <= 0) return r;
  if (whole_scale(out_w, out_h)) {
    // The tighter side decides: 1920 x 1080 gives min(3, 2) = 2, so 1280 x 960 at 320, 60.
    const int scale = std::min(out_w / width, out_h / height);
    r.w = width * scale;
    r.h = height * scale;
  } else if (int64_t(out_w) * height <= int64_t(out_h) * width) {
    // Narrower than 4:3: the width decides, bars above and below.
    r.w = out_w;
    // A window 1 pixel wide would get 480 / 640 = 0 rows, so one is kept.
    r.h = std::max(1, int(int64_t(out_w) * height / width));
  } else {
    r.h = out_h;
    r.w = std::max(1, int(int64_t(out_h) * width / height));
  }
  r.x = (out_w - r.w) / 2;
  r.y = (out_h - r.h) / 2;
  return r;
}

rect first_window(rect usable, frame f, int scale, int most) {
  const int room_w = usable.w - f.left - f.right;
  const int room_h = usable.h - f.top - f.bottom;
  rect r;
  // The result may still be 0, which sends a small area on to the shrunk size.
  if (scale <= 0 && room_w > 0 && room_h > 0)
    scale = std::min({room_w / width, room_h / height, most});
  if (scale > 0) {
    r.w = width * scale;
    r.h = height * scale;
  } else if (room_w > 0 && room_h > 0) {
    const rect shrunk = fit(room_w, room_h);
    r.w = std::max(shrunk.w, width / 4);
    r.h = std::max(shrunk.h, height / 4);
  } else {
    r.w = width;
    r.h = height;
  }
  r.x = usable.x + f.left + std::max(0, (room_w - r.w) / 2);
  r.y = usable.y + f.top + std::max(0, (room_h - r.h) / 2);
  return r;
}

}  // namespace host::window_fit
