// SPDX-License-Identifier: MIT
// The one check of the vector paths. Every vector loop of the program and of the
// host has a plain form that stores exactly the same values; the vector form is
// taken only where this check allows it, so that the plain forms can be run, and
// compared, on any machine:
//  - built with -DVULY_VECTOR=OFF, no vector code is compiled at all (VULY_VECTOR
//    is 0 here, and every vector file compiles to nothing);
//  - run with VULY_PLAIN set to anything but "" or "0" in the environment, the
//    vector code is there but never taken.
// The environment is read once, at the first check.
#pragma once

#include <cstdlib>

#if !defined(VULY_VECTOR)
#if defined(__x86_64__)
#define VULY_VECTOR 1
#else
#define VULY_VECTOR 0
#endif
#elif VULY_VECTOR && !defined(__x86_64__)
#error "the vector paths are written for x86-64"
#endif

#if VULY_VECTOR
// Only the functions so marked are compiled for AVX2; the rest of the program,
// and the choice between the paths, runs on any x86-64.
#define VULY_AVX2 __attribute__((target("avx2")))
#define VULY_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#endif

namespace simd {

// The vector paths may run: they are built, and VULY_PLAIN does not turn them off.
// The SSE2 loops, which every x86-64 has, need nothing more.
inline bool enabled() {
#if VULY_VECTOR
  static const bool on = [] {
    const char* plain = std::getenv("VULY_PLAIN");
    return plain == nullptr || plain[0] == '\0' || (plain[0] == '0' && plain[1] == '\0');
  }();
  return on;
#else
  return false;
#endif
}

// The AVX2 paths run: enabled(), and the processor and the system run AVX2 code,
// as CPUID tells.
inline bool avx2() {
#if VULY_VECTOR
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return supported && enabled();
#else
  return false;
#endif
}

}  // namespace simd
