// SPDX-License-Identifier: MIT
// Block conditioning of a 1024-sample block in each of its three forms (offset
// removed, first and second difference), under a Hanning window: the path the
// program takes on this processor, and the plain loops.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "dsp/fft.h"
#include "dsp/window.h"
#include "render/conditioning.h"
#include "settings/settings.h"

namespace {

template <int16_t (*condition)(const uint8_t*, int)>
void run_conditioning(benchmark::State& state) {
  constexpr int n = 1024;
  std::vector<int16_t> window(n), data(n);
  std::vector<uint8_t> samples(n);
  std::mt19937 random(5);
  std::uniform_int_distribution<int> byte(1, 254);
  for (uint8_t& s : samples) s = uint8_t(byte(random));

  core::reset();
  core::settings.fft_length = n;
  core::settings.window_function = 1;
  windowing::window_table = window.data();
  windowing::build_window_table(core::settings.window_function, n, core::gaussian_alpha,
                                windowing::window_table);
  fft::fft_data = data.data();
  core::settings.gain_differences = int16_t(state.range(0));

  for (auto _ : state) {
    benchmark::DoNotOptimize(condition(samples.data(), n));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * n);

  fft::fft_data = nullptr;
  windowing::window_table = nullptr;
  core::reset();
}

void condition_block(benchmark::State& state) {
  run_conditioning<conditioning::condition_block>(state);
}
BENCHMARK(condition_block)->ArgName("differences")->Arg(0)->Arg(1)->Arg(2);

void condition_block_plain(benchmark::State& state) {
  run_conditioning<conditioning::condition_block_plain>(state);
}
BENCHMARK(condition_block_plain)->ArgName("differences")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
