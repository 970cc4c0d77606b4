// Window functions: the coefficients that block conditioning multiplies each
// sample by, as signed 16-bit values with 32767 standing for 1.0.
#pragma once

#include <cstdint>

namespace windowing {

// fft_length coefficients, with room for the largest length.
extern int16_t* window_table;

// window_table for count coefficients, in the data segment, once at start-up;
// "Unable to allocate enough memory for the buffers!" and exit code 1 when full.
void allocate_window_table(int16_t count);

// Builds window_table for window_function and fft_length, and writes the dump file
// of the -Wfilename switch at the first build.
void build_window_table();

}  // namespace windowing
