// SPDX-License-Identifier: MIT
#include "render/renderer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "dsp/fft.h"
#include "platform/api/dos.h"
#include "platform/api/video.h"
#include "render/renderer_kernels.h"
#include "screen/amplitude_scale.h"
#include "screen/frequency_axis.h"
#include "screen/graphics.h"
#include "settings/run_state.h"
#include "settings/settings.h"
#include "settings/shutdown.h"

namespace renderer {

int16_t column_height[columns];
int32_t* decay_power = nullptr;
int32_t peak_power = 0;
int16_t peak_bin = 0;
int16_t bar_height = 380;

namespace {

constexpr uint16_t sequencer_index = 0x3C4;
constexpr uint16_t sequencer_data = 0x3C5;
constexpr uint16_t graphics_index = 0x3CE;
constexpr uint16_t graphics_data = 0x3CF;

constexpr int first_x = layout::first_column_x;
constexpr int bytes_per_row = layout::bytes_per_row;

void set_graphics_register(uint8_t index, uint8_t value) {
  dos::port_out(graphics_index, index);
  dos::port_out(graphics_data, value);
}

void set_map_mask(uint8_t planes) {
  dos::port_out(sequencer_index, 0x02);  // Map Mask
  dos::port_out(sequencer_data, planes);
}

// What the loops keep from pass to pass; reset() forgets both.
remembered_roots silent_roots() {
  remembered_roots silent{};
  std::fill(std::begin(silent.root), std::end(silent.root), plain::linear_value(0));
  return silent;
}
remembered_roots kept_roots = silent_roots();
remembered_elements kept_elements;

// The loops for this processor, as the vector check allows.
using walk_loop = void (*)(column_walk& w, int32_t* values);
using root_loop = void (*)(remembered_roots& kept, int32_t* values, int n);
using tops_loop = int16_t (*)(const int16_t* bins, const uint16_t* scales, const int32_t* values,
                              int16_t shift, int16_t* tops);

walk_loop chosen_walk() {
#if VULY_VECTOR
  if (simd::avx2()) return avx2::walk_all;
#endif
  return plain::walk_all;
}

root_loop chosen_roots() {
#if VULY_VECTOR
  if (simd::avx2()) return avx2::roots;
#endif
  return plain::roots;
}

tops_loop chosen_tops() {
#if VULY_VECTOR
  if (simd::avx2()) return avx2::bar_tops;
#endif
  return plain::bar_tops;
}

void find_bar_runs(const int16_t* old_tops, const int16_t* new_tops, bar_runs& r) {
  static_assert(first_x % 8 == 0, "eight columns from a multiple of 8 share a byte");
#if VULY_VECTOR
  if (simd::enabled()) return avx2::find_bar_runs(old_tops, new_tops, first_x, bytes_per_row, r);
#endif
  plain::find_bar_runs(old_tops, new_tops, first_x, bytes_per_row, r, 0);
}

int32_t saturate_to_int32(double x) {
  if (x >= 2147483647.0) return INT32_MAX;
  if (x > -2147483648.0) return int32_t(x);
  return INT32_MIN;  // and a held power that is no number
}

void draw_peak_readout() {
  using namespace graphics;
  const core::Settings& s = core::settings;
  char text[32];
  setfillstyle(SOLID_FILL, 0);
  settextjustify(LEFT_TEXT, TOP_TEXT);
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
  setcolor(layout::text_color);
  // Into the gap of "Peak at         Hz".
  std::snprintf(text, sizeof text, "%7.1f", double(s.sample_rate) * peak_bin / s.fft_length);
  bar(layout::peak_value_x, layout::peak_y, layout::peak_value_right, layout::peak_bottom);
  outtextxy(layout::peak_value_x, layout::peak_y, text);
}

}  // namespace

int32_t bin_power(int16_t re, int16_t im) { return plain::bin_power(re, im); }

int32_t log_value(int32_t power, int16_t offset) { return plain::log_value(power, offset); }

int32_t linear_value(int32_t power) { return plain::linear_value(power); }

int16_t bar_top(uint16_t scale, int32_t value, int16_t shift) {
  return plain::bar_top(scale, value, shift);
}

void allocate_decay_power(int16_t count) {
  const int bins = count / 2;
  decay_power = static_cast<int32_t*>(shutdown::allocate_or_fail(4u * uint32_t(bins)));
  for (int16_t& height : column_height) height = bottom_row;
  for (int bin = 0; bin < bins; ++bin) decay_power[bin] = 0;
}

void begin_column_drawing() {
  set_graphics_register(0x01, 0x00);  // Enable Set/Reset: the written data reaches the planes
  set_graphics_register(0x03, 0x00);  // Data Rotate/Function Select: no rotation, replace
  set_graphics_register(0x04, 0x03);  // Read Map Select: a read returns plane 3
  // Graphics Mode, read back first: write mode 0 and read mode 0, bits 4 to 6 kept.
  dos::port_out(graphics_index, 0x05);
  const uint8_t mode = dos::port_in(graphics_data);
  dos::port_out(graphics_data, uint8_t(mode & 0x70));
  set_graphics_register(0x08, 0xFF);  // Bit Mask: every bit from the written byte
  set_map_mask(0x0C);                 // planes 2 and 3 only
}

void end_column_drawing() { set_map_mask(0x0F); }

void render_pass() {
  const core::Settings& s = core::settings;
  const int16_t* const bins = frequency_axis::column_bin;
  const uint16_t* const scales = amplitude_scale::column_scale;
  const int16_t* const offsets = amplitude_scale::column_offset;
  const int16_t shift = amplitude_scale::scale_shift;
  const int16_t* const data = fft::fft_data;
  const int16_t* const reversed = fft::BitReversed;
  // Read once: the frame-buffer stores in the loop could otherwise alias them.
  const bool log_axis = s.log_amp_scale != 0;
  const bool decay = s.decay_mode != 0;
  const bool holding = run_state::frozen != 0;  // while frozen the held powers stay
  const double decay_factor = s.decay_factor;
  assert(shift >= 0 && shift <= 31);
  assert(data != nullptr && reversed != nullptr);
  assert(!decay || decay_power != nullptr);

  begin_column_drawing();
  int32_t peak = 0;
  int16_t peak_at = 0;
  int16_t top = bottom_row;
  // All the bar tops first, then all the pixels: apart, each loop keeps its own
  // values in registers, where one loop holding both spills them column by column.
  int16_t tops[columns];
  // Powers first, the roots of them all at once (for the linear axis), then the
  // tops.
  int32_t values[columns];  // one for each column with a bin of its own, in order
  int with_bin = 0;
  if (decay) {
    for (int k = 0; k < columns; ++k) {
      // A column without a bin of its own repeats the bar to its left.
      const int16_t b = bins[k];
      if (b != -1) {
        assert(b >= 0 && b < fft::fft_table_length / 2);
        const int16_t j = reversed[b];
        int32_t power = bin_power(data[j], data[j + 1]);
        int32_t held = decay_power[b];
        if (!holding) held = saturate_to_int32(std::floor(held * decay_factor));
        if (power < held) power = held;
        decay_power[b] = power;
        // Strictly larger: of equal powers the leftmost column's bin wins.
        if (power > peak) {
          peak = power;
          peak_at = b;
        }
        values[with_bin++] = log_axis ? log_value(power, offsets[k]) : power;
      }
    }
  } else {
    column_walk walk{bins, offsets, data, reversed, log_axis, &kept_elements};
    chosen_walk()(walk, values);
    peak = walk.peak;
    peak_at = walk.peak_at;
    with_bin = walk.with_bin;
  }
  if (!log_axis) chosen_roots()(kept_roots, values, with_bin);
  top = chosen_tops()(bins, scales, values, shift, tops);
  bar_runs runs;
  find_bar_runs(column_height, tops, runs);
  video::video_modify_runs({runs.offset, runs.count, runs.keep, runs.set, columns}, bytes_per_row);
  std::copy(std::begin(tops), std::end(tops), std::begin(column_height));

  end_column_drawing();
  peak_power = peak;
  peak_bin = peak_at;
  bar_height = top;
  if (run_state::peak_display) draw_peak_readout();
}

void log_values(const int32_t* powers, const int16_t* offsets, int32_t* values, int n) {
#if VULY_VECTOR
  if (simd::avx2()) return avx2::log_values(powers, offsets, values, n);
#endif
  for (int k = 0; k < n; ++k) values[k] = plain::log_value(powers[k], offsets[k]);
}

void linear_values(int32_t* values, int n) { chosen_roots()(kept_roots, values, n); }

void reset() {
  std::fill(std::begin(column_height), std::end(column_height), bottom_row);
  peak_power = 0;
  peak_bin = 0;
  bar_height = bottom_row;
  kept_roots = silent_roots();
  kept_elements = remembered_elements{};
}

}  // namespace renderer
