// SPDX-License-Identifier: MIT
// Keys on standard input: for as long as the object lives, standard input is a
// pipe holding the given bytes and then its end, so that key waits take them and
// return at once when they are used up. The bytes fit in the pipe's buffer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace support {

class keys_on_stdin {
 public:
  explicit keys_on_stdin(const std::string& bytes) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fds[1]);
    saved_ = dup(STDIN_FILENO);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    std::clearerr(stdin);
  }
  ~keys_on_stdin() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    std::clearerr(stdin);
  }
  keys_on_stdin(const keys_on_stdin&) = delete;
  keys_on_stdin& operator=(const keys_on_stdin&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace support
