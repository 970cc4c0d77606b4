// SPDX-License-Identifier: MIT
// The PC as the analyser sees it: I/O ports, the processor's interrupt flag and
// vectors, the real-mode data segment, the BIOS video mode, and the DOS and BIOS
// services (console, keyboard, clock, files, Ctrl-Break, exit).
//
// With video.h (the video window at A000h, for the graphics layer and the
// renderer) and simd.h (the vector check) beside it, this is all of the platform
// that the program's rooms (settings up to app) see. Ports, interrupts, memory
// and video are provided by the simulated PC (platform/pc); the services by the
// host (platform/host/bios).
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// ---- I/O ports --------------------------------------------------------------
// Byte access to 16-bit port numbers. A port that no device claims reads FFh and
// ignores writes.
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);

// ---- Processor interrupt flag and vectors -----------------------------------
// disable()/enable() are CLI and STI. save_and_disable() returns the flag as it
// was (PUSHF; CLI), restore() puts it back (POPF), so a caller that runs with
// interrupts disabled keeps them disabled. A hardware interrupt runs its handler
// to completion, never while interrupts are disabled; one that arrives meanwhile
// is delivered when they are enabled again.
void disable();
void enable();
uint16_t save_and_disable();
void restore(uint16_t saved_flags);

using interrupt_handler = void (*)();
interrupt_handler get_interrupt_vector(uint8_t number);
void set_interrupt_vector(uint8_t number, interrupt_handler handler);

// ---- Memory -----------------------------------------------------------------
// The program's data segment lives in the simulated 1 MiB of conventional memory;
// the DMA controller writes into it by physical address (segment * 16 + offset).
uint16_t data_segment();
// Allocates bytes in the data segment (paragraph aligned). nullptr when it is full.
void* allocate(uint32_t bytes);
// The offset within the data segment of a pointer that allocate() returned.
uint16_t offset_of(const void* pointer);
// Heap memory outside the data segment, for tables that are freed and rebuilt.
void* heap_alloc(size_t bytes);
void heap_free(void* pointer);

// ---- Video mode ---------------------------------------------------------------
// BIOS video mode (INT 10h, AH = 0): 12h is 640x480 in 16 colours, 03h the text
// mode. Switching to 03h puts the text console back.
void set_video_mode(uint8_t mode);

// ---- Console ----------------------------------------------------------------
// Formatted text on the text console (standard output).
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Keyboard (BIOS) --------------------------------------------------------
// kbhit: is a key waiting? Never blocks. getch: the next character, without echo,
// waiting for one; cursor and function keys come as 0 followed by the scan code.
int kbhit();
int getch();

// ---- Ctrl-Break -------------------------------------------------------------
// The handler is called from inside the next keyboard or console call after
// Ctrl-Break was pressed. It returns non-zero to let the program go on; 0 ends it
// with exit code 1.
void ctrlbrk(int (*handler)());

// ---- Time -------------------------------------------------------------------
// A millisecond clock, and a busy delay of at least the given microseconds.
uint32_t clock_ms();
void delay_us(uint32_t microseconds);

// ---- Files ------------------------------------------------------------------
// Text files by host path; a backslash in a name stands for '/'. Only a regular
// file is opened for reading: anything else (a FIFO, a device, a folder) gives
// null at once, as a missing file does. A file opened for writing is written
// whole or not at all: close_write() reports whether the data reached the named
// file (0) or the old file was left as it was (-1).
struct File;
File* open_read(const char* name);
// Reads one line (as fgets: at most size - 1 characters, the newline kept when it
// fits). false at the end of the file.
bool read_line(File* file, char* buffer, int size);
void close_read(File* file);
File* open_write(const char* name);
void file_printf(File* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
int close_write(File* file);

// ---- Ending the program -----------------------------------------------------
[[noreturn]] void exit(int code);

// ---- What the host measures -------------------------------------------------
// The main loop reports every block it takes (key scripts wait on block counts,
// --stats counts them) and brackets the work of each pass.
void report_block_taken();
void report_pass_begin();
void report_pass_end();

}  // namespace dos
