// SPDX-License-Identifier: MIT
#include "platform/host/process/breaks.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include "platform/host/process/signals.h"
#include "platform/pc/interrupts.h"

namespace host {
namespace {

// Passes a Ctrl-Break on in two parts: an atomic flag that records it and a pipe that ends a wait
// on fd(). A request sets the flag before it writes to the pipe, so a woken thread finds it set.
// take() clears only the flag, drain() only the pipe.
std::atomic<bool> break_pending{false};
std::atomic<int> wake_write_fd{-1};
int wake_read_fd = -1;

// Made before main, so that a signal handler finds it ready.
bool make_wake_pipe() {
  int fds[2];
  // Without O_NONBLOCK, drain() would hang on the empty pipe and a signal handler on a full one.
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  wake_read_fd = fds[0];
  wake_write_fd.store(fds[1]);
  return true;
}
[[maybe_unused]] const bool wake_pipe_made = make_wake_pipe();

}  // namespace

void request_break_from_signal() {
  signals::break_noted();
  break_pending.store(true);
  breaks::wake();
}

void request_break() {
  request_break_from_signal();
  pc::cpu::wake();
}

}  // namespace host

namespace host::breaks {

bool pending() { return break_pending.load(std::memory_order_relaxed); }
// Reads and clears in one step; two requests before a take() count as one.
bool take() { return break_pending.exchange(false); }

int fd() { return wake_read_fd; }

void drain() {
  char bytes[64];
  while (wake_read_fd >= 0 && read(wake_read_fd, bytes, sizeof bytes) > 0) {
  }
}

void wake() {
  const int fd = wake_write_fd.load();
  if (fd >= 0) {
    const char byte = 1;
    const ssize_t ignored = write(fd, &byte, 1);  // a full pipe is awake already
    (void)ignored;
  }
}

void reset() {
  break_pending.store(false);
  drain();
}

}  // namespace host::breaks
