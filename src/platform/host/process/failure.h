// SPDX-License-Identifier: MIT
// A failure of the host that ends a program already under way: the live source
// that cannot be opened when the card starts its first transfer, the window that
// cannot be opened when the program switches to the graphics mode.
//
// It may be met on any thread (the card's opens the live source), but only the
// program's thread can end the program: it does so at its next keyboard or
// console call, through the normal tear-down (screen closed, terminal restored),
// and the failure's one line is printed after that, where the shell shows it.
#pragma once

#include <string>

namespace host::failure {

// Notes the failure and wakes the program's thread. The first report wins. Any
// thread, not a signal handler.
void report(const std::string& line, int exit_code);
// The BIOS (host/bios) looks on every key test and ends the program, through
// the tear-down, with exit_code() when a failure is pending.
bool pending();
int exit_code();

// The tear-down's last step: the line of a pending failure on standard error,
// "vuly: LINE", once.
void print();
// That LINE; "" when none is pending.
std::string line();

void reset();

}  // namespace host::failure
