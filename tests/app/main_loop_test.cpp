// SPDX-License-Identifier: MIT
// One pass of the main loop against the simulated PC: the card in fast mode, the
// real capture driver, transform and renderer, keys from a script.
#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/dma.h"
#include "capture/sb_dsp.h"
#include "dsp/fft.h"
#include "dsp/window.h"
#include "platform/api/dos.h"
#include "platform/host/bios/keyboard.h"
#include "platform/host/session/key_script.h"
#include "platform/pc/sound_card.h"
#include "platform/pc/vga.h"
#include "render/renderer.h"
#include "screen/frequency_axis.h"
#include "screen/graphics.h"
#include "screen/layout.h"
#include "settings/run_state.h"
#include "settings/settings.h"
#include "support/analyser.h"
#include "support/card_inputs.h"

namespace {

// The screen's background colour, DAC register 0.
struct rgb {
  uint8_t r, g, b;
  bool operator==(const rgb&) const = default;
};
rgb dac0() {
  rgb c{};
  pc::vga::get_dac(0, &c.r, &c.g, &c.b);
  return c;
}

class MainLoop : public analyser::PoweredOn {
 protected:
  void SetUp() override {
    PoweredOn::SetUp();
    pc::sound_card::init({.fast = true}, source.input());
    main_loop::bring_up();
  }
  void TearDown() override {
    capture::stop_capture();
    graphics::closegraph();
    fft::free_fft_tables();
    PoweredOn::TearDown();
  }

  static void keys(const std::string& script) { analyser::script_keys(script); }

  card_inputs::counting source;
};

TEST_F(MainLoop, APassTakesTheBlockAndStartsTheNextIntoTheOtherBuffer) {
  keys("@1000");  // no key for the whole test
  ASSERT_EQ(capture::ready_flag[0].load(), 1);  // the fast card finished block 0 at once
  main_loop::run_pass();
  EXPECT_EQ(capture::process_buffer_index, 1);
  EXPECT_EQ(capture::restart_buffer_index, 0);
  EXPECT_EQ(capture::ready_flag[0].load(), 0);
  EXPECT_EQ(capture::ready_flag[1].load(), 1);  // the next block, recorded meanwhile
  main_loop::run_pass();
  EXPECT_EQ(capture::process_buffer_index, 0);
  EXPECT_EQ(capture::ready_flag[0].load(), 1);
  EXPECT_EQ(capture::ready_flag[1].load(), 0);
  // Two blocks taken and a third in its buffer: each of L + 1 samples.
  ASSERT_EQ(source.read_starts.size(), 3u);
  EXPECT_EQ(source.read_starts[2], 2u * 1025);
}

TEST_F(MainLoop, AKeyThatEndsTheWaitLeavesTheBlockForALaterPass) {
  // No block completes: the flag the loop waits for is clear until a key comes.
  capture::ready_flag[0].store(0);
  keys("wait:50 x @1000");
  main_loop::run_pass();
  EXPECT_TRUE(dos::kbhit()) << "the key is left for the loop test";
  EXPECT_EQ(capture::process_buffer_index, 0);
  EXPECT_EQ(capture::restart_buffer_index, 1);
  EXPECT_EQ(source.read_starts.size(), 1u) << "no block was started";
  EXPECT_EQ(dos::getch(), 'x');
}

TEST_F(MainLoop, EveryBlockSetsTheBackgroundByItsClipping) {
  keys("@1000");
  const core::Color& warning = core::settings.clipping_warning_color;
  const core::Color& background = core::settings.background_color;
  // The counting input runs through every byte value, 0 and 255 among them.
  main_loop::run_pass();
  EXPECT_EQ(dac0(), (rgb{uint8_t(warning.red), uint8_t(warning.green), uint8_t(warning.blue)}));
  // A block of 128s does not clip, whatever the block before did.
  std::memset(capture::capture_buffer[capture::process_buffer_index], 128, 2048);
  main_loop::run_pass();
  EXPECT_EQ(dac0(),
            (rgb{uint8_t(background.red), uint8_t(background.green), uint8_t(background.blue)}));
}

TEST_F(MainLoop, WhileFrozenNoBlockIsTaken) {
  keys("@1000");
  run_state::frozen = 1;
  main_loop::run_pass();
  EXPECT_EQ(capture::process_buffer_index, 0);
  EXPECT_EQ(capture::ready_flag[0].load(), 1);
  EXPECT_EQ(source.read_starts.size(), 1u);
  run_state::frozen = 0;
}

}  // namespace
