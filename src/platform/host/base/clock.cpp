// SPDX-License-Identifier: MIT
#include "platform/host/base/clock.h"

#include <time.h>

namespace host::clock {

uint64_t now_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Rounds down to whole microseconds: 2 s and 1999 ns give 2000001.
  return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

void busy_delay_us(uint32_t microseconds) {
  const uint64_t start = now_us();
  // A delay of 0 ends at the first check.
  while (now_us() - start < microseconds) {
  }
}

}  // namespace host::clock
