// SPDX-License-Identifier: MIT
// The status line, the last rows of the header panel: where the prompts ask and
// their outcome is shown for a while.
#pragma once

namespace status_line {

// The status line filled with the background colour (solid fill, which stays set).
void clear();

// Shows text centred on the cleared status line in the current colour, until a
// key is pressed (and taken whole) or 3000 ms have passed. The text stays; the
// caller draws over it.
void timed_message(const char* text);

}  // namespace status_line
