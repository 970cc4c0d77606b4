// SPDX-License-Identifier: MIT
// Ending the program after a failure, from any room: the steps that need the
// screen or the card are installed by start-up, so that a low room (the FFT's
// tables, the capture driver, an allocation) takes them without knowing either.
#pragma once

#include <cstdint>

namespace shutdown {

// Start-up installs how the graphics screen is closed and capture stopped. Each
// does nothing while there is nothing to close or stop, and before install.
void install(void (*close_screen)(), void (*stop_capture)());
void close_screen();
void stop_capture();

// Prints line on the text console and ends the program with exit code 1; the
// caller has taken the steps that come first, in its own order.
[[noreturn]] void fail(const char* line);

// bytes in the data segment, or "Unable to allocate enough memory for the
// buffers!" and exit code 1.
void* allocate_or_fail(uint32_t bytes);

// Forgets what was installed (tests).
void reset();

}  // namespace shutdown
