// SPDX-License-Identifier: MIT
// Double-buffered capture: blocks of fft_length samples recorded by DMA into two
// buffers in turn, each completed block marked by the card's interrupt.
//
// The interrupt handler sets ready_flag[k] when the block into buffer k is
// complete; the main loop clears it after it has read the block and before it
// starts the next one. Exactly one block is in flight at a time.
//
// A failure of the card or the DMA controller closes the graphics screen (through
// the shut-down steps), prints its messages, stops capture where the handler is
// installed and ends the program with exit code 1.
#pragma once

#include <atomic>
#include <cstdint>

namespace capture {

extern uint8_t* capture_buffer[2];              // count + 1 bytes each within one 64 KiB page
extern std::atomic<int16_t> ready_flag[2];      // 1 from the block's interrupt until taken
extern std::atomic<int16_t> irq_buffer_index;   // the buffer the block in flight fills
extern int16_t process_buffer_index;            // the buffer the main loop takes next
extern int16_t restart_buffer_index;            // the buffer the next block goes into

// The two sample areas for blocks of up to count samples, in the data segment,
// zeroed; once at start-up. "Unable to allocate enough memory for the buffers!"
// and exit code 1 when the segment is full.
void allocate_buffers(int16_t count);
// The offset at or after `offset` from which length bytes lie within one 64 KiB
// physical page: offset itself when they fit, else the next page's first byte.
uint16_t align_to_dma_page(uint16_t segment, uint16_t offset, uint16_t length);
// Resets the DSP at sb_port, sets the time constant for sample_rate, installs the
// handler on sb_irq and unmasks it, and starts the first block into buffer 0.
// A card that does not answer: "Soundblaster not found at 0x%04x", exit code 1.
void start_capture();
// Programs the DMA channel and the DSP for one block of fft_length samples into
// buffer; "Error in dma_setup(): %d" and exit code 1 when the controller refuses.
void start_block(uint8_t* buffer);
// Masks the channel, resets the DSP, restores the vector and masks the IRQ;
// nothing when capture is not running.
void stop_capture();
// The card's interrupt: marks the block in flight complete and acknowledges it.
void capture_interrupt();
// The Ctrl-Break handler: asks the main loop to end, and lets the program go on.
int ctrl_break_handler();
// True from start_capture until stop_capture (the handler is installed).
bool capture_running();

void reset();

}  // namespace capture
