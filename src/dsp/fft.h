// SPDX-License-Identifier: MIT
// The fixed-point real FFT: N real samples in, N/2 complex bins out, in place,
// with 16-bit tables, 32-bit products and arithmetic shifts only.
//
// After real_fft, bin k (0 <= k < N/2) has its real part at element BitReversed[k]
// and its imaginary part at the element after it, scaled to (2/N) * X[k]: a
// sinusoid's bin magnitude equals its amplitude. Bin 0 holds the sum term with
// imaginary part 0; the Nyquist term is not kept.
#pragma once

#include <cstdint>

namespace fft {

extern int16_t fft_table_length;  // N, or 0 while no tables exist
extern int16_t* SinTable;         // N values: N/2 (-sin, -cos) pairs in Q15, bit-reversed order
extern int16_t* BitReversed;      // N/2 values: 2 * rev(m)

// The block going in and the spectrum coming out: room for the largest length.
extern int16_t* fft_data;

// fft_data for count values, in the data segment, once at start-up; "Unable to
// allocate enough memory for the buffers!" and exit code 1 when it is full.
void allocate_fft_data(int16_t count);

// Builds both tables for length (a power of two, 8..2048). An allocation failure
// stops capture and closes the graphics screen where they are running (through
// the shut-down steps), prints its message and ends the program with exit code 1.
void build_fft_tables(int16_t length);
void free_fft_tables();
// Transforms fft_table_length values in place: on processors with AVX2 sixteen
// values at a time, elsewhere step by step; both store the same 16-bit values.
void real_fft(int16_t* data);

// Releases the tables (tests). fft_data stays as it was allocated.
void reset();

}  // namespace fft
