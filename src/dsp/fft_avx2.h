// SPDX-License-Identifier: MIT
// The transform with AVX2: eight complex elements (sixteen 16-bit values) per
// register, storing exactly the values of the plain transform.
//
// Chosen at run time: the code is compiled for AVX2 function by function, so the
// program runs on any x86-64 and takes this path only where the processor has it
// and the vector paths are on (platform/api/simd.h).
#pragma once

#include <cstdint>

namespace fft::avx2 {

// The processor and the system run AVX2 code, and the vector paths are on.
bool supported();

// Derives the vector tables from SinTable for the tables just built. False when
// this path does not serve: no AVX2 (or the vector paths off), or a length below
// 32 (fewer than two registers of complex elements).
bool prepare(int length);

// The passes for the length prepared last, and all three in order.
void complex_stages(int16_t* data);
void separation(int16_t* data);
void real_fft(int16_t* data);

}  // namespace fft::avx2
