// SPDX-License-Identifier: MIT
// The analyser on the simulated PC, for the tests of every room: the PC powered
// on with every module reset (power_on, and the PoweredOn fixture that does it
// before and after each test), the buffers allocated as start-up allocates them,
// and a fixture that brings the program up as start-up does (the fast card,
// tables, the screen with its frame, axes and header, capture running) with keys
// from a script. Helpers compare what a part of the screen shows with the same
// text drawn on its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_loop.h"
#include "capture/capture.h"
#include "capture/dma.h"
#include "capture/sb_dsp.h"
#include "dsp/fft.h"
#include "dsp/window.h"
#include "platform/api/dos.h"
#include "platform/host/base/console.h"
#include "platform/host/base/stats.h"
#include "platform/host/bios/keyboard.h"
#include "platform/host/linux/process/card_thread.h"
#include "platform/host/process/failure.h"
#include "platform/host/session/key_record.h"
#include "platform/host/session/key_script.h"
#include "platform/host/window/display.h"
#include "platform/pc/machine.h"
#include "platform/pc/sound_card.h"
#include "platform/pc/vga.h"
#include "render/renderer.h"
#include "screen/amplitude_scale.h"
#include "screen/frequency_axis.h"
#include "screen/graphics.h"
#include "screen/layout.h"
#include "screen/screen_pixels.h"
#include "settings/run_state.h"
#include "settings/settings.h"
#include "settings/shutdown.h"

namespace analyser {

// The PC as at power-on with no card plugged in, every module of the program as
// before start-up, and the host's keyboard (with its script, signals and stall
// report), display, key record, failure, console and counters as before the
// launcher.
inline void power_on() {
  host::card_thread::stop();  // the card shut down, and its thread joined
  pc::machine::power_on();
  core::reset();
  run_state::reset();
  shutdown::reset();
  capture::reset();
  sb_dsp::reset();
  dma::reset();
  renderer::reset();
  fft::reset();
  graphics::reset();
  host::keyboard::reset();
  host::display::reset();
  host::key_record::reset();
  host::failure::reset();
  host::console::reset();
  host::stats::reset();
}

// Start-up's areas in the data segment, in its order: the two capture buffers,
// fft_data, window_table, decay_power (with every column_height at the bottom).
inline void allocate_buffers(int16_t count) {
  capture::allocate_buffers(count);
  fft::allocate_fft_data(count);
  windowing::allocate_window_table(count);
  renderer::allocate_decay_power(count);
}

// Start-up's shut-down steps: a failure closes the screen and stops capture.
inline void install_shutdown() {
  shutdown::install(graphics::closegraph, capture::stop_capture);
}

// Silence: what the card hears does not matter to the commands.
inline pc::sound_card::input silence() {
  pc::sound_card::input in;
  in.set_rate = [](void*, double) {};
  in.read = [](void*, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = 128;
  };
  in.skip = [](void*, size_t) {};
  return in;
}

// Each test on a PC just powered on, and nothing of it left for the next.
class PoweredOn : public testing::Test {
 protected:
  void SetUp() override { power_on(); }
  void TearDown() override { power_on(); }
};

// Keys from a key script, headless and fast; once it is used up every read gets Esc.
inline void script_keys(const std::string& script) {
  host::keyboard::config cfg;
  cfg.headless = true;
  cfg.fast = true;
  cfg.have_script = true;
  std::string error;
  ASSERT_TRUE(host::key_script::parse(script, &cfg.script, &error)) << error;
  host::keyboard::configure(cfg);
}

class Analyser : public PoweredOn {
 protected:
  void SetUp() override {
    PoweredOn::SetUp();
    dos::ctrlbrk(capture::ctrl_break_handler);
    install_shutdown();
    pc::sound_card::init({.fast = true}, silence());
  }

  // Start-up from the buffers on, with the settings as the test has set them.
  void start() { main_loop::bring_up(); }

  void TearDown() override {
    capture::stop_capture();
    graphics::closegraph();
    fft::free_fft_tables();
    PoweredOn::TearDown();
  }

  static void keys(const std::string& script) { script_keys(script); }
};

// The pixels of the rectangle, row by row.
inline std::vector<uint8_t> area(int left, int top, int right, int bottom) {
  std::vector<uint8_t> pixels;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) pixels.push_back(pc::vga::pixel(x, y));
  return pixels;
}

// Empty when the rectangle shows nothing but the texts, drawn in colour 62 with
// the given horizontal justification (top-justified) on colour 0; else where it
// differs. The rectangle is left holding exactly that.
struct text_at {
  int x, y;
  std::string text;
};
inline std::string shows(int left, int top, int right, int bottom, int justify,
                         const std::vector<text_at>& texts) {
  const std::vector<uint8_t> before = area(left, top, right, bottom);
  graphics::setfillstyle(graphics::SOLID_FILL, 0);
  graphics::bar(left, top, right, bottom);
  graphics::settextstyle(graphics::DEFAULT_FONT, graphics::HORIZ_DIR, 1);
  graphics::settextjustify(justify, graphics::TOP_TEXT);
  graphics::setcolor(62);
  for (const text_at& t : texts) graphics::outtextxy(t.x, t.y, t.text.c_str());
  const std::vector<uint8_t> want = area(left, top, right, bottom);
  for (size_t i = 0; i < want.size(); ++i) {
    const int width = right - left + 1;
    if (before[i] != want[i])
      return "pixel (" + std::to_string(left + int(i) % width) + ", " +
             std::to_string(top + int(i) / width) + ") is " + std::to_string(before[i]) +
             ", not " + std::to_string(want[i]);
  }
  return "";
}

// The status line (rows 86..93) showing one centred text.
inline std::string status_line_shows(const std::string& text) {
  return shows(0, 86, 639, 93, graphics::CENTER_TEXT, {{320, 86, text}});
}

}  // namespace analyser
