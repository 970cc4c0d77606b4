// The processor's interrupt flag, the 256 interrupt vectors and the delivery of
// hardware interrupts. The flag belongs to the program's thread of control; a
// device thread that delivers an interrupt runs the handler as that processor
// would: to completion, never while the flag is clear, with the flag clear
// during the handler.
#pragma once

#include <cstdint>

namespace pc::cpu {

using handler = void (*)();

void cli();
void sti();
bool interrupts_enabled();
// PUSHF + CLI / POPF: the returned word has bit 9 (IF) as it was.
uint16_t save_and_cli();
void restore(uint16_t flags);

handler get_vector(uint8_t number);
void set_vector(uint8_t number, handler h);

// Called by the PIC when an interrupt may have become deliverable. Runs the
// handlers of deliverable interrupts now if the flag allows it; otherwise they
// wait for sti()/restore().
void service_interrupts();

// An idle processor: wait until an interrupt has been delivered or wake() is
// called, or at most max_us microseconds.
void halt(uint32_t max_us);
void wake();

// Interrupts delivered since reset (for tests and statistics).
uint64_t interrupts_delivered();

void reset();

}  // namespace pc::cpu
