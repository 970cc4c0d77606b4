// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <unistd.h>

#include "platform/host/sources/backend.h"

namespace host::sources {

// tee looks into the pipe without taking from it: it finds the end (0) only when
// the pipe is empty and nothing holds it open for writing; a writer that has
// sent nothing yet is "try again".
bool fifo_has_writer(int fd) {
  int probe[2];
  if (pipe2(probe, O_NONBLOCK | O_CLOEXEC) != 0) return true;  // reading will tell
  const ssize_t n = tee(fd, probe[1], 1, SPLICE_F_NONBLOCK);
  ::close(probe[0]);
  ::close(probe[1]);
  return n != 0;
}

}  // namespace host::sources
