// SPDX-License-Identifier: MIT
// The parts of dos.h that the simulated PC provides: ports, the interrupt flag
// and vectors, and the data segment. The host provides the services.
#include "platform/api/dos.h"

#include "platform/pc/interrupts.h"
#include "platform/pc/io.h"
#include "platform/pc/memory.h"

namespace dos {

uint8_t port_in(uint16_t port) { return pc::io::in(port); }
void port_out(uint16_t port, uint8_t value) { pc::io::out(port, value); }

void disable() { pc::cpu::cli(); }
void enable() { pc::cpu::sti(); }
uint16_t save_and_disable() { return pc::cpu::save_and_cli(); }
void restore(uint16_t saved_flags) { pc::cpu::restore(saved_flags); }

interrupt_handler get_interrupt_vector(uint8_t number) { return pc::cpu::get_vector(number); }
void set_interrupt_vector(uint8_t number, interrupt_handler handler) {
  pc::cpu::set_vector(number, handler);
}

uint16_t data_segment() { return pc::memory::data_segment(); }
void* allocate(uint32_t bytes) { return pc::memory::allocate(bytes); }
uint16_t offset_of(const void* pointer) { return pc::memory::offset_of(pointer); }
void* heap_alloc(size_t bytes) { return pc::memory::heap_alloc(bytes); }
void heap_free(void* pointer) { pc::memory::heap_free(pointer); }

}  // namespace dos
