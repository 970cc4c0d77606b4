// SPDX-License-Identifier: MIT
// One block through the whole capture path in fast mode, as the main loop takes
// it: the flag cleared, dma_setup's eight port writes, the DSP's three bytes each
// behind a status read, the card's samples through the 8237 into the buffer, the
// IRQ through the 8259 and the handler's acknowledgement and EOI. Argument: the
// FFT length.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>

#include "capture/capture.h"
#include "capture/dma.h"
#include "capture/sb_dsp.h"
#include "platform/pc/machine.h"
#include "platform/pc/sound_card.h"
#include "settings/settings.h"

namespace {

void fill_silence(void*, uint8_t* out, size_t n) { std::memset(out, 128, n); }

void block(benchmark::State& state) {
  pc::machine::power_on();
  core::reset();
  capture::reset();
  sb_dsp::reset();
  dma::reset();
  core::settings.fft_length = int16_t(state.range(0));
  pc::sound_card::input in;
  in.read = fill_silence;
  pc::sound_card::init({.fast = true}, in);
  capture::allocate_buffers(2048);
  capture::start_capture();

  for (auto _ : state) {
    int16_t& process = capture::process_buffer_index;
    int16_t& restart = capture::restart_buffer_index;
    capture::ready_flag[process].store(0, std::memory_order_release);
    process = int16_t(1 - process);
    capture::start_block(capture::capture_buffer[restart]);
    restart = int16_t(1 - restart);
    benchmark::DoNotOptimize(capture::ready_flag[process].load(std::memory_order_acquire));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * (state.range(0) + 1));

  capture::stop_capture();
  pc::sound_card::shutdown();
}

BENCHMARK(block)->Arg(8)->Arg(1024)->Arg(2048);

}  // namespace
