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

// What a window manager puts round a window: its title bar and borders.
struct frame {
  int top = 0, left = 0, bottom = 0, right = 0;
};

// The first window's place on the desktop (the top left of what it draws in) and
// its size, its frame around it within the usable area (the desktop less its
// panels): at the largest whole scale, up to most, at which it fits there, or
// when not even scale 1 fits, as the largest 4:3 window that does (the screen
// shrunk, no smaller than a quarter); at scale when one is asked for (> 0),
// fitting or not. Centred in the area; one too large for it has its top left in
// the area's.
rect first_window(rect usable, frame f, int scale, int most);

}  // namespace host::window_fit
