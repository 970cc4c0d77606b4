// SPDX-License-Identifier: MIT
// The window that shows the VGA screen: 640 x 480 pixels, each in the colour of
// its DAC register, fitted into a window that may be resized (window_fit.h) or
// put full screen with F11 or Alt-Enter (by the window manager, or without one
// by the window itself covering the display).
//
// All of SDL's video runs on the window's own thread: it creates the window,
// presents the frames it is handed and takes the window's events, so that a slow
// present never holds up the program. The program's thread converts the screen
// into a frame (refresh) and collects the keys (take_keys); the window's thread
// raises Ctrl-Break itself for the close button, Pause and Ctrl-Break, and writes
// the F12 screenshot from the frame it shows.
#pragma once

#include <cstddef>
#include <cstdint>

#include <string>

namespace host::window {

// Starts the window's thread, which brings up SDL's video; false, with the
// reason, when there is no display.
bool init_video(std::string* error);
// Closes the window and ends the thread.
void quit_video();
// The display went away while the window was up (the window was then taken as
// closed). The libraries behind it hold locks that the window's thread keeps for
// good: the process must end without running their exit-time code (_exit).
bool display_lost();

// Placed in the display's usable area, its frame included (window_fit.h's
// first_window): scale 0, the largest that fits there, at most 3, or a smaller
// 4:3 window when even 1 does not fit.
bool open(int scale, std::string* error);
void close();
bool is_open();

// The window's title, now or when it opens. Any thread.
void set_title(const std::string& title);

// Hands the screen to the window if it changed since it was last handed over, at
// most once a frame_interval_us; force: now, changed or not. The window's thread
// tells stats::frame_shown once it has presented it.
constexpr uint64_t frame_interval_us = 1000000 / 60;
void refresh(bool force = false);

// The keys typed into the window since the last call, oldest first, into keys
// (room for key_queue_limit); returns how many.
constexpr size_t key_queue_limit = 15;  // as many as the BIOS buffer holds
size_t take_keys(int* keys);

}  // namespace host::window
