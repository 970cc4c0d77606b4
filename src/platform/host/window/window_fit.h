// SPDX-License-Identifier: MIT
// Where the 640 x 480 screen goes in a window of any size: as large as it can be
// with its 4:3 shape kept, centred, black bars around. A whole number of window
// pixels for each screen pixel whenever the window holds the screen at least
// once; smaller windows get the screen shrunk.
#pragma once

namespace host::window_fit {

struct rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const rect&) const = default;
};

// out_w x out_h: the window's drawable size in pixels.
rect fit(int out_w, int out_h);

// The screen is drawn at a whole scale (nearest neighbour is then exact).
bool whole_scale(int out_w, int out_h);

}  // namespace host::window_fit
