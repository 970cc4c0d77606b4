// SPDX-License-Identifier: MIT
// The DOS services that the host provides (platform/dos.h), and how the program
// ends through them.
#pragma once

namespace host {

// Runs once, with the exit code, when dos::exit() ends the program: the launcher
// puts its tear-down here (screen, card, source, terminal). It returns the code
// the process ends with: 1 instead of 0 when the tear-down itself failed.
void set_tear_down(int (*tear_down)(int exit_code));

}  // namespace host
