// SPDX-License-Identifier: MIT
// The text console: standard output, flushed at every call, so that what the
// program printed is seen before a key wait or a crash. A text that cannot be
// written (a full disk, a closed stream) does not stop the program: the first
// such failure is kept, for the exit code and one line at the end.
#pragma once

#include <cstdarg>

namespace host::console {

void vprint(const char* format, va_list args);

// errno of the first console text that could not be written; 0 while all were.
int failure();

void reset();

}  // namespace host::console
