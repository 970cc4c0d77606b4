// SPDX-License-Identifier: MIT
// Where the screen goes in a window of any size.
#include <gtest/gtest.h>

#include "platform/host/linux/window/window_fit.h"

namespace {

using host::window_fit::rect;

TEST(WindowFit, KeepsFourToThreeAtAWholeScaleWhenItFitsAndShrinksWhenNot) {
  const struct {
    int w, h;
    rect where;
  } cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {1280, 960, {0, 0, 1280, 960}},
      {800, 500, {80, 10, 640, 480}},       // bars all round, scale 1
      {1279, 959, {319, 239, 640, 480}},    // not yet twice
      {1280, 1024, {0, 32, 1280, 960}},     // a 5:4 screen, full
      {1920, 1080, {320, 60, 1280, 960}},   // 16:9: scale 2, not 2.25
      {3840, 2160, {640, 120, 2560, 1920}},
      {320, 400, {0, 80, 320, 240}},        // smaller: the width decides
      {600, 240, {140, 0, 320, 240}},       // the height decides
      {639, 480, {0, 0, 639, 479}},
      {1, 1, {0, 0, 1, 1}},
      {0, 480, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const rect r = host::window_fit::fit(c.w, c.h);
    EXPECT_EQ(r, c.where) << c.w << "x" << c.h << ": " << r.x << "," << r.y << " " << r.w << "x" << r.h;
  }
  EXPECT_TRUE(host::window_fit::whole_scale(640, 480));
  EXPECT_FALSE(host::window_fit::whole_scale(639, 1000));
}

// The first window with its frame fits the usable area of the desktop, at a
// whole scale up to 3, centred in it.
TEST(WindowFit, TheFirstWindowWithItsFrameFitsTheUsableArea) {
  using host::window_fit::frame;
  const frame none{}, titled{24, 4, 4, 4};
  const struct {
    const char* desktop;
    rect usable;
    frame f;
    int scale;
    rect window;
  } cases[] = {
      {"1280x1024, no panel, no frame", {0, 0, 1280, 1024}, none, 0, {0, 32, 1280, 960}},
      {"1280x1024, a panel at the top", {0, 48, 1280, 976}, none, 0, {0, 56, 1280, 960}},
      // 960 and the frame's 28 are more than 976: scale 1.
      {"1280x1024, a panel and a title bar", {0, 48, 1280, 976}, titled, 0, {320, 306, 640, 480}},
      {"1280x1024, a panel at the left", {64, 0, 1216, 1024}, titled, 0, {352, 282, 640, 480}},
      {"1920x1080, a panel at the bottom", {0, 0, 1920, 1040}, titled, 0, {320, 50, 1280, 960}},
      {"2560x1440: not 3 with the frame", {0, 0, 2560, 1440}, titled, 0, {640, 250, 1280, 960}},
      {"3840x2160 stops at 3", {0, 0, 3840, 2160}, titled, 0, {960, 370, 1920, 1440}},
      {"a second display to the right", {1280, 0, 1280, 1024}, none, 0, {1280, 32, 1280, 960}},
      {"800x600 less a panel", {0, 32, 800, 568}, titled, 0, {80, 86, 640, 480}},
      // Smaller than 640x480 with its frame: shrunk at 4:3.
      {"800x480 less a panel", {0, 0, 800, 456}, titled, 0, {115, 24, 570, 428}},
      {"640x480", {0, 0, 640, 480}, titled, 0, {19, 24, 602, 452}},
      {"tiny", {0, 0, 100, 100}, none, 0, {0, 0, 160, 120}},
      // Asked for: that size, centred, or from the area's top left when larger.
      {"--scale=1", {0, 48, 1280, 976}, titled, 1, {320, 306, 640, 480}},
      {"--scale=3 on 1280x1024", {0, 48, 1280, 976}, titled, 3, {4, 72, 1920, 1440}},
      // The area unknown: scale 1, or the one asked for.
      {"unknown", {0, 0, 0, 0}, none, 0, {0, 0, 640, 480}},
      {"unknown, --scale=2", {0, 0, 0, 0}, none, 2, {0, 0, 1280, 960}},
  };
  for (const auto& c : cases) {
    const rect r = host::window_fit::first_window(c.usable, c.f, c.scale, 3);
    EXPECT_EQ(r, c.window) << c.desktop << ": " << r.x << "," << r.y << " " << r.w << "x" << r.h;
  }
}

}  // namespace
