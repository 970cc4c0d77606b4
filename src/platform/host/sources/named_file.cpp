// SPDX-License-Identifier: MIT
// Opening the file that a file or raw source names, as both do it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/sources/backend.h"

namespace host::sources {
int open_named_file(std::string_view args, const char* kind, const char* usage, uint64_t* size,
                    bool* fifo, std::string* why) {
  if (args.size() < 2 || args[0] != ':') {
    *why = std::string("a ") + kind + " source needs a file name: " + usage;
    return -1;
  }
  const std::string path(args.substr(1));
  // Opened without waiting: a FIFO with no writer would hold open() for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    *why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    // A device may never end, or wait for what the terminal types.
    *why = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file or a FIFO";
    ::close(fd);
    return -1;
  }
  // A FIFO that nothing writes to reads as empty, at once and for good.
  if (S_ISFIFO(st.st_mode) && !fifo_has_writer(fd)) {
    *why = "a FIFO that nothing writes to";
    ::close(fd);
    return -1;
  }
  // Reads wait again from here on: a FIFO streams what its writer sends.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *why = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (size) *size = uint64_t(st.st_size);
  if (fifo) *fifo = S_ISFIFO(st.st_mode);
  return fd;
}

}  // namespace host::sources
