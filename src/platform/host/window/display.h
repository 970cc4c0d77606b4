// SPDX-License-Identifier: MIT
// The screen as the host shows it. Mode 12h opens the window, or, headless, keeps
// the screen in memory only; the text mode closes it, after writing the
// screenshot that --screenshot asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host::display {

struct config {
  bool headless = true;
  int scale = 0;           // 0: the largest that fits, at most 3
  std::string screenshot;  // "" for none
};

void configure(const config& cfg);

// After the adapter has taken the mode (12h), or before it leaves it (others).
void entering_mode(uint8_t mode);
void leaving_mode(uint8_t mode);

bool screen_open();  // mode 12h
bool windowed();     // and a window shows it

// From inside the keyboard calls: the screen handed to the window when it
// changed, and the keys typed into it since the last poll into keys (room for
// window::key_queue_limit); returns how many. Headless, the frame that a window
// would be handed there counts as shown for --stats.
size_t poll(int* keys);
// A window that has not been served for 50 ms.
bool overdue();
// How long until a poll hands over a change of the screen that the polls hold
// back now (a window is handed at most one frame an interval, and headless the
// frames it would be handed are counted alike): 0 if the next poll would,
// window::no_frame_held if there is none.
uint64_t next_frame_in_us();

// At the end of the program: a screen still open is closed as by the text mode.
void shut_down();
// The --screenshot could not be written (its failure was reported).
bool screenshot_failed();

void reset();

}  // namespace host::display
