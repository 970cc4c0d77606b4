// The keyboard commands.
#pragma once

#include <cstdint>

namespace keyboard_commands {

// Reads one key (waiting for it) and acts on it. 0 when the program is to end
// (Q, q, Esc, Ctrl-C), else 1.
int16_t handle_key();

}  // namespace keyboard_commands
