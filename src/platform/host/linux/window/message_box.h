// SPDX-License-Identifier: MIT
// A failure that ends the program is one line on standard error. Started from a
// menu, nobody reads that: where standard error is no terminal and a display is
// there, the same line is shown in a message box as well, which waits until it
// is closed.
#pragma once

#include <string>

namespace host::message_box {

// Whether a failure's line goes to a box too: not headless, standard error not
// a terminal, and DISPLAY or WAYLAND_DISPLAY set.
bool wanted(bool headless);

// The box, titled "vuly", with the line. When VULY_MESSAGE_BOX_FILE names a
// file, the title and the line are written to it, one a line, instead (for the
// tests, which have nobody to close a box).
void show(const std::string& line);

}  // namespace host::message_box
