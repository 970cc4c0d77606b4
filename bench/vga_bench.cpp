// SPDX-License-Identifier: MIT
// The simulated VGA under the renderer's load: 513 read-modify-writes, one per
// spectrum column, with the registers as the bar drawing programs them (GC 1 = 00h,
// GC 3 = 00h, GC 4 = 03h, GC 5 = old AND 70h, GC 8 = FFh, Map Mask 0Ch). Argument 0
// sets each column's bar top (OR), 1 clears it (AND). For comparison the same
// pass with bit mask 7Fh, which leaves the precomputed common case; and the frame
// conversion the display does when the screen changed.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/api/dos.h"
#include "platform/api/video.h"
#include "platform/pc/machine.h"
#include "platform/pc/vga.h"

namespace {

constexpr int columns = 513;

struct column_pixel {
  uint16_t offset;
  uint8_t bit;
};

// Bar tops spread over the spectrum area, rows 100 to 380, as a spectrum has them.
std::array<column_pixel, columns> bar_tops() {
  std::array<column_pixel, columns> pixels{};
  for (int k = 0; k < columns; ++k) {
    const int x = 64 + k;
    const int y = 100 + (k * 37) % 281;
    pixels[k] = {uint16_t(y * 80 + x / 8), uint8_t(0x80 >> (x % 8))};
  }
  return pixels;
}

void begin_column_drawing(uint8_t bit_mask) {
  pc::machine::power_on();
  pc::vga::set_mode(0x12);
  const auto gc = [](uint8_t index, uint8_t value) {
    dos::port_out(0x3CE, index);
    dos::port_out(0x3CF, value);
  };
  gc(0x01, 0x00);
  gc(0x03, 0x00);
  gc(0x04, 0x03);
  dos::port_out(0x3CE, 0x05);
  dos::port_out(0x3CF, dos::port_in(0x3CF) & 0x70);
  gc(0x08, bit_mask);
  dos::port_out(0x3C4, 0x02);
  dos::port_out(0x3C5, 0x0C);
}

void pass(benchmark::State& state, uint8_t bit_mask) {
  begin_column_drawing(bit_mask);
  const auto pixels = bar_tops();
  const bool clear = state.range(0) != 0;
  for (auto _ : state) {
    for (const column_pixel& p : pixels) {
      const uint8_t v = video::video_read(p.offset);
      video::video_write(p.offset, clear ? uint8_t(v & ~p.bit) : uint8_t(v | p.bit));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * columns);
}

void BM_RenderPassReadModifyWrites(benchmark::State& state) { pass(state, 0xFF); }
BENCHMARK(BM_RenderPassReadModifyWrites)->Arg(0)->Arg(1);

void BM_RenderPassGeneralWritePath(benchmark::State& state) { pass(state, 0x7F); }
BENCHMARK(BM_RenderPassGeneralWritePath)->Arg(0)->Arg(1);

void BM_VgaFrameToRgb(benchmark::State& state) {
  pc::machine::power_on();
  pc::vga::set_mode(0x12);
  for (int k = 0; k < 4; ++k)
    for (uint32_t i = 0; i < 38400; ++i) pc::vga::plane_byte(k, uint16_t(i)) = uint8_t(i * (k + 3));
  std::vector<uint32_t> rgb(pc::vga::width * pc::vga::height);
  for (auto _ : state) {
    pc::vga::to_rgb(rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * pc::vga::width * pc::vga::height);
}
BENCHMARK(BM_VgaFrameToRgb);

}  // namespace
