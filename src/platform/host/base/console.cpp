// SPDX-License-Identifier: MIT
#include "platform/host/base/console.h"

#include <cerrno>
#include <cstdio>

namespace host::console {
namespace {

int first_failure = 0;

}  // namespace

void vprint(const char* format, va_list args) {
  // Cleared so that an older error is not taken for this call's.
  errno = 0;
  const bool written = std::vprintf(format, args) >= 0 && std::fflush(stdout) == 0;
  // A failure that leaves errno at 0 is kept as EIO, since 0 means none.
  if (!written && first_failure == 0) first_failure = errno ? errno : EIO;
}

int failure() { return first_failure; }

void reset() { first_failure = 0; }

}  // namespace host::console
