// SPDX-License-Identifier: MIT
// What the Linux host needs and node's C library or display lacks, for the unit
// tests under node: a window that never opens (the display runs headless and
// hands no keys), and a timer slack that cannot be set (the card's timing is not
// measured there).
#include <errno.h>
#include <sys/prctl.h>

#include "platform/host/window/window.h"

extern "C" int prctl(int, ...) {
  errno = ENOSYS;
  return -1;
}

namespace host::window {

bool init_video(std::string* error) {
  if (error) *error = "no display";
  return false;
}
void quit_video() {}
bool display_lost() { return false; }
bool open(int, std::string* error) { return init_video(error); }
void close() {}
bool is_open() { return false; }
void set_title(const std::string&) {}
void refresh(bool) {}
uint64_t next_refresh_in_us() { return no_frame_held; }
size_t take_keys(int*) { return 0; }

}  // namespace host::window
