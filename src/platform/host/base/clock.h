// SPDX-License-Identifier: MIT
// The host's monotonic clock.
#pragma once

#include <cstdint>

namespace host::clock {

uint64_t now_us();
inline uint64_t now_ms() { return now_us() / 1000; }

// Spins until at least `microseconds` have gone by on the clock.
void busy_delay_us(uint32_t microseconds);

}  // namespace host::clock
