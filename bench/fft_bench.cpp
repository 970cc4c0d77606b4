// SPDX-License-Identifier: MIT
// The transform against the two real FFTs this field would otherwise reach for,
// side by side in one run: FFTW's single-precision r2c (measured plan, out of
// place) and KissFFT's real transform in float. real_fft is the path the program
// takes on this processor; real_fft_plain the step-by-step reference.
//
// real_fft works in place and its time does not depend on the values (no branch
// looks at them), so each iteration transforms the previous one's output instead
// of copying a fresh block in.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/fft.h"
#include "dsp/fft_avx2.h"
#include "dsp/fft_plain.h"

#if VULY_HAVE_FFTW
#include <fftw3.h>
#endif
#if VULY_HAVE_KISSFFT
#include <kiss_fftr.h>
#endif

namespace {

// A tone and some noise at about half of full scale.
std::vector<float> test_signal(int n) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> noise(-2000.0f, 2000.0f);
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i)
    x[i] = 14000.0f * float(std::sin(2 * std::numbers::pi * 37.3 * i / n)) + noise(random);
  return x;
}

std::vector<int16_t> test_block(int n) {
  const std::vector<float> signal = test_signal(n);
  return std::vector<int16_t>(signal.begin(), signal.end());
}

template <void (*transform)(int16_t*)>
void run_fixed_point(benchmark::State& state) {
  const int n = int(state.range(0));
  fft::reset();
  fft::build_fft_tables(int16_t(n));
  std::vector<int16_t> x = test_block(n);
  for (auto _ : state) {
    transform(x.data());
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  fft::reset();
}

void real_fft(benchmark::State& state) {
  state.SetLabel(fft::avx2::supported() ? "avx2" : "plain");
  run_fixed_point<fft::real_fft>(state);
}
BENCHMARK(real_fft)->Arg(256)->Arg(1024)->Arg(2048);

void real_fft_plain(benchmark::State& state) { run_fixed_point<fft::plain::real_fft>(state); }
BENCHMARK(real_fft_plain)->Arg(256)->Arg(1024)->Arg(2048);

// The vector path's passes one by one, to see where its time goes.
void real_fft_stages(benchmark::State& state) { run_fixed_point<fft::avx2::complex_stages>(state); }
BENCHMARK(real_fft_stages)->Arg(256)->Arg(1024)->Arg(2048);

void real_fft_separation(benchmark::State& state) { run_fixed_point<fft::avx2::separation>(state); }
BENCHMARK(real_fft_separation)->Arg(256)->Arg(1024)->Arg(2048);

#if VULY_HAVE_FFTW
void fftw_r2c(benchmark::State& state) {
  const int n = int(state.range(0));
  float* in = fftwf_alloc_real(n);
  fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
  // Planning with FFTW_MEASURE overwrites the arrays: the signal goes in after it.
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
  const std::vector<float> signal = test_signal(n);
  std::copy(signal.begin(), signal.end(), in);
  for (auto _ : state) {
    fftwf_execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  fftwf_destroy_plan(plan);
  fftwf_free(out);
  fftwf_free(in);
}
BENCHMARK(fftw_r2c)->Arg(256)->Arg(1024)->Arg(2048);
#endif

#if VULY_HAVE_KISSFFT
void kiss_fftr_float(benchmark::State& state) {
  const int n = int(state.range(0));
  kiss_fftr_cfg config = kiss_fftr_alloc(n, 0, nullptr, nullptr);
  const std::vector<float> in = test_signal(n);
  std::vector<kiss_fft_cpx> out(n / 2 + 1);
  for (auto _ : state) {
    kiss_fftr(config, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  kiss_fftr_free(config);
}
BENCHMARK(kiss_fftr_float)->Arg(256)->Arg(1024)->Arg(2048);
#endif

}  // namespace

BENCHMARK_MAIN();
