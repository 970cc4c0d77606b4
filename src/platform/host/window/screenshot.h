// SPDX-License-Identifier: MIT
// Screenshots of the VGA screen in the colours of the DAC: 8-bit RGB PNG, or
// binary PPM (P6). Written whole or not at all.
#pragma once

#include <cstdint>
#include <string>

namespace host::screenshot {

enum class format { png, ppm, unknown };
// By the name's ending, .png or .ppm in any case.
format format_of(const std::string& path);

// The screen as it is now.
bool write(const std::string& path, std::string* error);
// rgb: 640 x 480 values 0xRRGGBB, row by row.
bool write_image(const std::string& path, const uint32_t* rgb, std::string* error);

// Writes rgb as vuly-NNNN.png in the folder (the next free number from 0001)
// and returns its path, or "" with the reason.
std::string write_numbered(const std::string& folder, const uint32_t* rgb, std::string* error);

}  // namespace host::screenshot
