// SPDX-License-Identifier: MIT
#include "app/main_loop.h"

#include <atomic>
#include <cstdint>

#include "app/window_dump.h"
#include "capture/capture.h"
#include "dsp/fft.h"
#include "dsp/window.h"
#include "platform/api/dos.h"
#include "render/conditioning.h"
#include "render/renderer.h"
#include "screen/amplitude_scale.h"
#include "screen/frequency_axis.h"
#include "screen/graphics.h"
#include "screen/layout.h"
#include "settings/run_state.h"
#include "settings/settings.h"
#include "settings/shutdown.h"
#include "ui/command_line.h"
#include "ui/freeze.h"
#include "ui/keyboard_commands.h"
#include "ui/settings_file.h"

namespace main_loop {

namespace {

void advance(int16_t& index) {
  if (++index == 2) index = 0;
}

// Takes the block that has completed into the buffer the loop expects: condition
// it, colour the background, hand the buffer back and start the next block before
// the transform, so that the transform and the drawing overlap its recording.
void take_block() {
  using core::settings;
  int16_t& process = capture::process_buffer_index;
  int16_t& restart = capture::restart_buffer_index;

  const int16_t clip_flag =
      conditioning::condition_block(capture::capture_buffer[process], settings.fft_length);
  // Every block sets DAC register 0, whichever palette is in force: the warning
  // colour lasts until the next block that does not clip.
  const core::Color& background =
      clip_flag ? settings.clipping_warning_color : settings.background_color;
  graphics::setrgbpalette(layout::background_color, background.red, background.green,
                          background.blue);

  // The flag is cleared only after the samples were read: the card writes this
  // buffer again only once a block is started into it, a pass from now.
  capture::ready_flag[process].store(0, std::memory_order_release);
  advance(process);
  capture::start_block(capture::capture_buffer[restart]);
  advance(restart);

  fft::real_fft(fft::fft_data);
  dos::report_block_taken();
}

}  // namespace

void run_pass() {
  // The flag is read from memory on every test: the card's interrupt sets it.
  while (capture::ready_flag[capture::process_buffer_index].load(std::memory_order_acquire) == 0 &&
         !dos::kbhit()) {
  }
  dos::report_pass_begin();

  // A key that ended the wait leaves the block, complete or not, for a later pass.
  if (!dos::kbhit() && run_state::frozen == 0) take_block();

  if (run_state::frozen) freeze::draw_cursor(0);
  renderer::render_pass();
  if (run_state::frozen) freeze::draw_cursor(1);
  dos::report_pass_end();
}

void bring_up() {
  // Sized for the largest length, so that a change of length allocates nothing.
  capture::allocate_buffers(2048);
  fft::allocate_fft_data(2048);
  windowing::allocate_window_table(2048);
  renderer::allocate_decay_power(2048);
  windowing::build_window_table(core::settings.window_function, core::settings.fft_length,
                                core::gaussian_alpha, windowing::window_table);
  window_dump::write_window_dump();
  fft::build_fft_tables(core::settings.fft_length);

  // From here on the graphics screen is open.
  graphics::registerbgidriver();
  int driver = graphics::VGA, mode = graphics::VGAHI;
  graphics::initgraph(&driver, &mode, "");
  layout::load_palette();
  layout::draw_frame();
  frequency_axis::build_frequency_axis();
  amplitude_scale::draw_amplitude_labels();
  capture::start_capture();
  layout::draw_info_header();
}

int vuly_main(int argc, char** argv, char** environment) {
  const int first_switch = command_line::choose_settings_file(argc, argv);
  dos::ctrlbrk(capture::ctrl_break_handler);
  // A failure in a room below ends the program through these, in that room's
  // order; each does nothing while there is nothing to close or stop.
  shutdown::install(graphics::closegraph, capture::stop_capture);
  settings_file::read_settings_file();
  command_line::parse_command_line(int16_t(argc - first_switch), argv + first_switch, environment);
  bring_up();

  for (;;) {
    if (run_state::quit_requested) break;
    if (run_state::frozen == 0) {
      if (dos::kbhit() && keyboard_commands::handle_key() == 0) break;
    } else if (keyboard_commands::handle_key() == 0) {
      break;
    }
    run_pass();
  }

  capture::stop_capture();
  graphics::closegraph();
  dos::console_printf("You have been using Vuly v.4(SB)\n");
  dos::console_printf("Sound in by DMA, spectrum out by 16-bit fixed-point FFT.\n");
  return 0;
}

}  // namespace main_loop
