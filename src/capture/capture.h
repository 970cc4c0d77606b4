// Double-buffered capture: blocks of fft_length samples recorded by DMA into two
// buffers in turn, each completed block marked by the card's interrupt.
//
// The interrupt handler sets ready_flag[k] when the block into buffer k is
// complete; the main loop clears it after it has read the block and before it
// starts the next one. Exactly one block is in flight at a time.
#pragma once

#include <atomic>
#include <cstdint>

namespace capture {

extern uint8_t* capture_buffer[2];
extern std::atomic<int16_t> ready_flag[2];
extern std::atomic<int16_t> irq_buffer_index;
extern int16_t process_buffer_index;
extern int16_t restart_buffer_index;

void allocate_buffers(int16_t count);
uint16_t align_to_dma_page(uint16_t segment, uint16_t offset, uint16_t length);
void start_capture();
void start_block(uint8_t* buffer);
void stop_capture();
void capture_interrupt();
int ctrl_break_handler();
// True from start_capture until stop_capture (the handler is installed).
bool capture_running();

void reset();

}  // namespace capture
