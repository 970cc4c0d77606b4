// What the processor can do, as CPUID tells it. The vector paths of the program
// and of the host's generators are chosen from this once; each stores exactly
// what its plain path stores.
#pragma once

namespace cpu {

inline bool has_avx2() {
#if defined(__x86_64__)
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return supported;
#else
  return false;
#endif
}

}  // namespace cpu
