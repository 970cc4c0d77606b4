// The DOS services that the host provides (platform/dos.h), and how the program
// ends through them.
#pragma once

namespace host {

// Runs once, with the exit code, when dos::exit() ends the program: the launcher
// puts its tear-down here (screen, card, source, terminal).
void set_tear_down(void (*tear_down)(int exit_code));

}  // namespace host
