// SPDX-License-Identifier: MIT
// The processor's interrupt flag, the 256 interrupt vectors and the delivery of
// hardware interrupts. The flag belongs to the program's thread of control; a
// device thread that delivers an interrupt runs the handler as that processor
// would: to completion, never while the flag is clear, with the flag clear
// during the handler.
//
// Where a handler runs: on the thread that made it deliverable if the flag is set
// then (the card's thread, or the program's own thread inside the port write that
// raised the IRQ), otherwise on the program's thread, inside the sti() or
// restore() that sets the flag again. cli() waits for a handler that is running on
// another thread, as one processor would have finished it first. Inside a handler
// cli(), sti() and restore() change only the handler's own flag: handlers do not
// nest.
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

// Delivering to a null vector does nothing; its IRQ stays in service, as on a PC
// whose handler never sends the end of interrupt.
handler get_vector(uint8_t number);
void set_vector(uint8_t number, handler h);

// Called by the PIC when an interrupt may have become deliverable. Runs the
// handlers of deliverable interrupts now if the flag allows it; otherwise they
// wait for sti()/restore().
void service_interrupts();

// An idle processor: wait until an interrupt has been delivered or wake() is
// called, or at most max_us microseconds. Returns at once if either happened
// since the last halt() returned, so that an interrupt that comes between the
// caller's last look and the halt is not slept through. True when an interrupt
// or a wake ended it, false when the time ran out.
bool halt(uint32_t max_us);
void wake();  // takes a lock: not for signal handlers
// Whether an interrupt was delivered or wake() called since the last halt()
// returned (or the last look here), which would end a halt at once; the look
// counts as a halt that returned.
bool woken();

// Interrupts delivered since reset (for tests and statistics).
uint64_t interrupts_delivered();

void reset();

}  // namespace pc::cpu
