// SPDX-License-Identifier: MIT
// Where the screen goes in a window of any size.
#include <gtest/gtest.h>

#include "platform/host/window/window_fit.h"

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

}  // namespace
