// SPDX-License-Identifier: MIT
// The graphics layer through the simulated VGA: the whole screen cleared, as a
// redraw begins; the screen's furniture drawn again as a redraw draws it (the
// clear, the frame, both axes' labels and the information header); a line of
// text, horizontal and vertical.
#include <benchmark/benchmark.h>

#include "dsp/fft.h"
#include "platform/pc/machine.h"
#include "screen/amplitude_scale.h"
#include "screen/frequency_axis.h"
#include "screen/graphics.h"
#include "screen/layout.h"
#include "settings/settings.h"

namespace {

void open_screen() {
  core::reset();
  pc::machine::power_on();
  graphics::reset();
  int driver = graphics::VGA, mode = graphics::VGAHI;
  graphics::initgraph(&driver, &mode, "");
  fft::free_fft_tables();
  fft::build_fft_tables(1024);
  layout::load_palette();
}

void BM_GraphicsClearScreen(benchmark::State& state) {
  open_screen();
  graphics::setfillstyle(graphics::SOLID_FILL, 0);
  for (auto _ : state) {
    graphics::bar(0, 0, 639, 479);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GraphicsClearScreen);

void BM_GraphicsRedrawFurniture(benchmark::State& state) {
  open_screen();
  for (auto _ : state) {
    graphics::setfillstyle(graphics::SOLID_FILL, 0);
    graphics::bar(0, 0, 639, 479);
    layout::draw_frame();
    frequency_axis::build_frequency_axis();
    amplitude_scale::draw_amplitude_labels();
    layout::draw_info_header();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GraphicsRedrawFurniture);

// Argument: 0 horizontal, 1 vertical (reading upwards).
void BM_GraphicsTextLine(benchmark::State& state) {
  open_screen();
  graphics::setcolor(62);
  graphics::settextstyle(graphics::DEFAULT_FONT, state.range(0) ? graphics::VERT_DIR : graphics::HORIZ_DIR, 1);
  for (auto _ : state) {
    graphics::outtextxy(3, 3, "Sampling rate 22050 Hz, FFT length 1024");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 39);
}
BENCHMARK(BM_GraphicsTextLine)->Arg(0)->Arg(1);

}  // namespace
