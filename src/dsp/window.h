// SPDX-License-Identifier: MIT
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

// Fills table[0 .. fft_length - 1] with the coefficients of window number
// window_function (any number but 1..6 is Hamming); gaussian_alpha is the
// Gaussian window's parameter. Nothing else is read or written.
void build_window_table(int16_t window_function, int16_t fft_length, double gaussian_alpha,
                        int16_t* table);

}  // namespace windowing
