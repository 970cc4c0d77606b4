// SPDX-License-Identifier: MIT
// The render pass at N = 1024 through the simulated VGA: a steady spectrum, where
// each column costs one read-modify-write, one whose bars wobble as noise moves
// them, and one whose every bar moves by 100 rows from pass to pass. Argument: 0
// the linear amplitude axis, 1 the logarithmic.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "dsp/fft.h"
#include "platform/pc/machine.h"
#include "render/renderer.h"
#include "screen/amplitude_scale.h"
#include "screen/frequency_axis.h"
#include "screen/graphics.h"
#include "screen/layout.h"
#include "settings/settings.h"

namespace {

std::vector<int16_t> data(2048);
std::vector<int32_t> held(1024);

void set_bin(int bin, int16_t re, int16_t im) {
  const int j = fft::BitReversed[bin];
  data[j] = re;
  data[j + 1] = im;
}

// The screen as the program has it at start-up, with the default settings on
// the chosen amplitude axis.
void start_screen(int16_t log_amp_scale) {
  core::reset();
  core::settings.log_amp_scale = log_amp_scale;
  pc::machine::power_on();
  graphics::reset();
  int driver = graphics::VGA, mode = graphics::VGAHI;
  graphics::initgraph(&driver, &mode, "");
  fft::fft_data = data.data();
  renderer::decay_power = held.data();
  fft::free_fft_tables();
  fft::build_fft_tables(1024);
  layout::load_palette();
  layout::draw_frame();
  frequency_axis::build_frequency_axis();
  amplitude_scale::draw_amplitude_labels();
  renderer::reset();
}

// A spectrum of bins at every level, from the noise floor to full scale.
void fill_spectrum(std::vector<int16_t>& out, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> part(-32768, 32767), bits(0, 15);
  out.assign(2048, 0);
  for (int b = 0; b < 512; ++b) {
    const int shift = bits(random);
    const int j = fft::BitReversed[b];
    out[j] = int16_t(part(random) >> shift);
    out[j + 1] = int16_t(part(random) >> shift);
  }
}

void BM_RenderSteadyPass(benchmark::State& state) {
  start_screen(int16_t(state.range(0)));
  std::vector<int16_t> spectrum;
  fill_spectrum(spectrum, 1);
  data = spectrum;
  fft::fft_data = data.data();
  renderer::render_pass();
  for (auto _ : state) {
    renderer::render_pass();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RenderSteadyPass)->Arg(0)->Arg(1);

// A spectrum that changes from pass to pass as one with noise in it does: each
// bin's parts those of the steady spectrum, a few per cent larger or smaller, so
// that most bars stand still or move by a row or two.
void BM_RenderWobblingPass(benchmark::State& state) {
  start_screen(int16_t(state.range(0)));
  std::vector<int16_t> steady;
  fill_spectrum(steady, 1);
  std::mt19937 random(2);
  std::normal_distribution<double> factor(1.0, 0.03);
  std::vector<int16_t> spectra[16];
  for (std::vector<int16_t>& spectrum : spectra) {
    spectrum = steady;
    for (int b = 0; b < 512; ++b) {
      const int j = fft::BitReversed[b];
      const double f = factor(random);
      for (const int i : {j, j + 1})
        spectrum[i] = int16_t(std::clamp(spectrum[i] * f, -32768.0, 32767.0));
    }
  }
  int k = 0;
  for (auto _ : state) {
    fft::fft_data = spectra[k].data();
    renderer::render_pass();
    benchmark::ClobberMemory();
    k = (k + 1) % 16;
  }
  fft::fft_data = data.data();
}
BENCHMARK(BM_RenderWobblingPass)->Arg(0)->Arg(1);

// Every column's bar top alternates between rows 150 and 250: 100 pixels cleared
// or set in each of the 513 columns on every pass.
void BM_RenderFullRedraw(benchmark::State& state) {
  const int16_t log_amp_scale = int16_t(state.range(0));
  start_screen(log_amp_scale);
  // The magnitudes that stand 230 and 130 pixels high on the default axes.
  const int16_t high = log_amp_scale ? 10500 : 26918;
  const int16_t low = log_amp_scale ? 860 : 15215;
  std::vector<int16_t> spectra[2];
  for (int k = 0; k < 2; ++k) {
    for (int b = 0; b < 512; ++b) set_bin(b, k == 0 ? high : low, 0);
    spectra[k] = data;
  }
  data = spectra[0];
  renderer::render_pass();
  const int16_t first_top = renderer::column_height[1];
  data = spectra[1];
  renderer::render_pass();
  if (renderer::column_height[1] - first_top != 100) {
    state.SkipWithError("the two spectra are not 100 rows apart");
    return;
  }

  int k = 0;
  for (auto _ : state) {
    fft::fft_data = spectra[k].data();
    renderer::render_pass();
    benchmark::ClobberMemory();
    k ^= 1;
  }
  fft::fft_data = data.data();
}
BENCHMARK(BM_RenderFullRedraw)->Arg(0)->Arg(1);

}  // namespace
