// The window that shows the VGA screen: 640 x 480 pixels scaled by a whole
// number, nearest neighbour, each pixel in the colour of its DAC register.
// Everything here runs on the program's thread.
#pragma once

#include <string>

namespace host::window {

// Brings up SDL's video; false, with the reason, when there is no display.
bool init_video(std::string* error);
void quit_video();

// The largest scale, at most 3, at which the window fits the display's usable
// area; 1 if even that does not fit.
int fitting_scale();

// scale 0: fitting_scale().
bool open(int scale, std::string* error);
void close();
bool is_open();
// The window's size in pixels, for tests.
void size(int* width, int* height);

// Shows the screen if it changed since it was last shown, at most 60 times a
// second; force: now, whether or not it changed.
void refresh(bool force = false);

// Handles the window's events: keys to the keyboard, F12 to a screenshot, the
// close button, Pause and Ctrl-Break to Ctrl-Break. wait_ms > 0 waits up to that
// long for an event.
void pump(int wait_ms = 0);

}  // namespace host::window
