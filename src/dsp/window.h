// Window functions: the coefficients that block conditioning multiplies each
// sample by, as signed 16-bit values with 32767 standing for 1.0.
#pragma once

#include <cstdint>

namespace windowing {

// fft_length coefficients (room for 2048), allocated by allocate_buffers.
extern int16_t* window_table;

// Builds window_table for window_function and fft_length, and writes the dump file
// of the -Wfilename switch at the first build.
void build_window_table();

}  // namespace windowing
