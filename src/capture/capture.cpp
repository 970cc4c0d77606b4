// SPDX-License-Identifier: MIT
#include "capture/capture.h"

#include <cassert>
#include <cstring>

#include "capture/dma.h"
#include "capture/sb_dsp.h"
#include "platform/api/dos.h"
#include "settings/run_state.h"
#include "settings/settings.h"
#include "settings/shutdown.h"

namespace capture {

uint8_t* capture_buffer[2] = {nullptr, nullptr};
std::atomic<int16_t> ready_flag[2] = {0, 0};
std::atomic<int16_t> irq_buffer_index{0};
int16_t process_buffer_index = 0;
int16_t restart_buffer_index = 0;

namespace {

constexpr uint16_t pic_command_port = 0x20;
constexpr uint16_t pic_mask_port = 0x21;  // bit n set masks IRQ n
constexpr uint8_t end_of_interrupt = 0x20;  // non-specific EOI
constexpr uint8_t irq_vector_base = 0x08;  // IRQ n arrives as interrupt n + 8
constexpr int16_t into_memory = 0;

dos::interrupt_handler saved_irq_vector = nullptr;
bool running = false;

uint8_t irq_vector() { return uint8_t(irq_vector_base + core::settings.sb_irq); }
uint8_t irq_bit() { return uint8_t(1 << core::settings.sb_irq); }

// The end of a capture failure's report, once the screen is closed and the
// failing operation named: the text of the code, then the handler out.
[[noreturn]] void fail_with_dma_error() {
  dos::console_printf("%s\n", dma::dma_error_messages[dma::dma_error]);
  stop_capture();
  dos::exit(1);
}

}  // namespace

void allocate_buffers(int16_t count) {
  assert(count > 0 && count <= 2048);
  // A transfer moves count + 1 bytes, so the area is aligned for that many: no
  // placement can then leave its last byte across a page for start_block to
  // refuse. Twice count plus that byte keeps the moved transfer inside the area.
  const uint16_t transfer_bytes = uint16_t(count + 1);
  const uint32_t area_bytes = 2u * uint32_t(count) + 1;
  for (int i = 0; i < 2; ++i) {
    auto* area = static_cast<uint8_t*>(shutdown::allocate_or_fail(area_bytes));
    const uint16_t offset = dos::offset_of(area);
    const uint16_t aligned = align_to_dma_page(dos::data_segment(), offset, transfer_bytes);
    assert(aligned >= offset && uint32_t(aligned - offset) + transfer_bytes <= area_bytes);
    capture_buffer[i] = area + (aligned - offset);
    ready_flag[i].store(0, std::memory_order_relaxed);
    std::memset(capture_buffer[i], 0, size_t(count));
  }
}

uint16_t align_to_dma_page(uint16_t segment, uint16_t offset, uint16_t length) {
  const uint32_t phys = (uint32_t(segment) << 4) + offset;
  const uint32_t low = phys & 0xFFFF;
  // Ending exactly at the page's end still fits.
  if (low + length <= 0x10000) return offset;
  // The offset, in the same segment, of the next 64 KiB page's first byte.
  return uint16_t((0x10000 - ((uint32_t(segment) << 4) & 0xFFFF)) & 0xFFFF);
}

void start_capture() {
  using core::settings;
  assert(!running);
  assert(settings.sb_irq >= 0 && settings.sb_irq <= 7);
  const uint16_t tc = sb_dsp::time_constant(settings.sample_rate);
  const uint16_t port = uint16_t(settings.sb_port);

  sb_dsp::sb_set_base(port);
  if (sb_dsp::dsp_reset() == 0) {
    shutdown::close_screen();
    dos::console_printf("Soundblaster not found at 0x%04x\n", unsigned(port));
    dos::exit(1);
  }
  sb_dsp::dsp_speaker(0);
  sb_dsp::dsp_set_time_constant(tc);

  dos::disable();
  saved_irq_vector = dos::get_interrupt_vector(irq_vector());
  dos::set_interrupt_vector(irq_vector(), capture_interrupt);
  running = true;
  dos::port_out(pic_mask_port, uint8_t(dos::port_in(pic_mask_port) & ~irq_bit()));
  dos::enable();

  if (dma::dma_mask_channel(settings.sb_dma) != 0) {
    shutdown::close_screen();
    dos::console_printf("Error resetting SB DMA channel.\n");
    fail_with_dma_error();
  }

  // No block is in flight now: an interrupt that was still due from an earlier
  // run has come and gone, and everything starts afresh.
  restart_buffer_index = 0;
  irq_buffer_index.store(0, std::memory_order_relaxed);
  process_buffer_index = 0;
  ready_flag[0].store(0, std::memory_order_relaxed);
  ready_flag[1].store(0, std::memory_order_relaxed);

  start_block(capture_buffer[restart_buffer_index]);
  restart_buffer_index = 1;
}

void start_block(uint8_t* buffer) {
  using core::settings;
  const uint16_t length = uint16_t(settings.fft_length);
  if (dma::dma_setup(settings.sb_dma, dos::data_segment(), dos::offset_of(buffer), length,
                     into_memory) != 0) {
    shutdown::close_screen();
    dos::console_printf("Error in dma_setup(): %d\n", int(dma::dma_error));
    fail_with_dma_error();
  }
  // Both the controller and the DSP are given fft_length, so length + 1 bytes
  // arrive; the block is the first fft_length of them.
  sb_dsp::dsp_start_dma(0, length);
}

void stop_capture() {
  if (!running) return;
  dos::disable();
  // The channel is masked first, so that a transfer ending now moves nothing.
  dma::dma_mask_channel(core::settings.sb_dma);
  sb_dsp::dsp_reset();
  dos::set_interrupt_vector(irq_vector(), saved_irq_vector);
  dos::port_out(pic_mask_port, uint8_t(dos::port_in(pic_mask_port) | irq_bit()));
  running = false;
  dos::enable();
}

// Runs on the card's interrupt, against the main loop: the release store makes
// the samples that DMA wrote visible to the loop that acquires the flag.
void capture_interrupt() {
  const int16_t completed = irq_buffer_index.load(std::memory_order_relaxed);
  ready_flag[completed].store(1, std::memory_order_release);
  irq_buffer_index.store(completed + 1 == 2 ? 0 : int16_t(completed + 1), std::memory_order_relaxed);
  dos::port_in(uint16_t(core::settings.sb_port + 0x0E));  // read status acknowledges the DSP
  dos::port_out(pic_command_port, end_of_interrupt);
}

int ctrl_break_handler() {
  run_state::quit_requested = 1;
  return 1;
}

bool capture_running() { return running; }

void reset() {
  capture_buffer[0] = capture_buffer[1] = nullptr;
  ready_flag[0].store(0, std::memory_order_relaxed);
  ready_flag[1].store(0, std::memory_order_relaxed);
  irq_buffer_index.store(0, std::memory_order_relaxed);
  process_buffer_index = 0;
  restart_buffer_index = 0;
  saved_irq_vector = nullptr;
  running = false;
}

}  // namespace capture
