// SPDX-License-Identifier: MIT
// The resampler that the file and live sources share, libsoxr's, apart from the
// other sources' common parts (backend.h), which a host without libsoxr builds too.
#pragma once

#include <string>

#include <soxr.h>

namespace host::sources {

// A mono resampler of 32-bit floats from one rate to another, at 16-bit quality
// (far beyond what an 8-bit converter resolves). Null on failure, with *why.
soxr_t open_resampler(double from_hz, double to_hz, std::string* why);

}  // namespace host::sources
