// SPDX-License-Identifier: MIT
// The PC's services and its video window as the link check of a program room
// sees them: defined, and never run. A room that reaches past them (pc::, host::)
// finds no definition.
#include <cstdlib>

#include "platform/api/dos.h"
#include "platform/api/video.h"

namespace dos {

uint8_t port_in(uint16_t) { std::abort(); }
void port_out(uint16_t, uint8_t) { std::abort(); }
void disable() { std::abort(); }
void enable() { std::abort(); }
uint16_t save_and_disable() { std::abort(); }
void restore(uint16_t) { std::abort(); }
interrupt_handler get_interrupt_vector(uint8_t) { std::abort(); }
void set_interrupt_vector(uint8_t, interrupt_handler) { std::abort(); }
uint16_t data_segment() { std::abort(); }
void* allocate(uint32_t) { std::abort(); }
uint16_t offset_of(const void*) { std::abort(); }
void* heap_alloc(size_t) { std::abort(); }
void heap_free(void*) { std::abort(); }
void set_video_mode(uint8_t) { std::abort(); }
void console_printf(const char*, ...) { std::abort(); }
int kbhit() { std::abort(); }
int getch() { std::abort(); }
void ctrlbrk(int (*)()) { std::abort(); }
uint32_t clock_ms() { std::abort(); }
void delay_us(uint32_t) { std::abort(); }
File* open_read(const char*) { std::abort(); }
bool read_line(File*, char*, int) { std::abort(); }
void close_read(File*) { std::abort(); }
File* open_write(const char*) { std::abort(); }
void file_printf(File*, const char*, ...) { std::abort(); }
int close_write(File*) { std::abort(); }
void exit(int) { std::abort(); }
void report_block_taken() { std::abort(); }
void report_pass_begin() { std::abort(); }
void report_pass_end() { std::abort(); }

}  // namespace dos

namespace video {

uint8_t video_read(uint16_t) { std::abort(); }
void video_write(uint16_t, uint8_t) { std::abort(); }
void video_fill(uint16_t, int, uint16_t, uint8_t) { std::abort(); }
void video_modify(uint16_t, int, uint16_t, uint8_t, uint8_t) { std::abort(); }
void video_modify_each(uint16_t, int, uint16_t, uint8_t, const uint8_t*) { std::abort(); }
void video_modify_runs(const video_runs&, uint16_t) { std::abort(); }

}  // namespace video
