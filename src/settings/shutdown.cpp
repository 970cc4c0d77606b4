// SPDX-License-Identifier: MIT
#include "settings/shutdown.h"

#include "platform/api/dos.h"

namespace shutdown {

namespace {
// Keeps the two clean-up steps as function pointers that start null, so a step called before
// install does nothing. fail runs neither of them.
void (*close_screen_step)() = nullptr;
void (*stop_capture_step)() = nullptr;
}  // namespace

void install(void (*close_screen)(), void (*stop_capture)()) {
  close_screen_step = close_screen;
  stop_capture_step = stop_capture;
}

void close_screen() {
  if (close_screen_step) close_screen_step();
}

void stop_capture() {
  if (stop_capture_step) stop_capture_step();
}

void fail(const char* line) {
  dos::console_printf("%s\n", line);
  dos::exit(1);
}

void* allocate_or_fail(uint32_t bytes) {
  void* block = dos::allocate(bytes);
  // fail does not return, so the return below is reached only with a block that is not null.
  if (!block) fail("Unable to allocate enough memory for the buffers!");
  return block;
}

void reset() { install(nullptr, nullptr); }

}  // namespace shutdown
