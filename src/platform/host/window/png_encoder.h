// SPDX-License-Identifier: MIT
// The PNG form of a screenshot: 640 x 480 pixels, 8-bit RGB, no interlace. The
// Linux host encodes it with libpng (png_libpng.cpp), the web host with an
// encoder of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace host::png {

// rgb: 640 x 480 values 0xRRGGBB, row by row, written to out. false when a write
// failed (errno tells why) or, with errno 0, when the encoder refused, its reason
// in *refused.
bool encode(FILE* out, const uint32_t* rgb, std::string* refused);

}  // namespace host::png
