// SPDX-License-Identifier: MIT
// The master 8259 interrupt controller: port 20h takes the end-of-interrupt
// command 20h, port 21h is the interrupt mask register. IRQ n arrives as
// interrupt n + 8; it is delivered only while unmasked and not already in
// service, and stays pending until then.
//
// Priorities are fixed, IRQ 0 highest; while an IRQ is in service it holds back
// itself and every IRQ of lower priority. The initialisation words (ICW1-4) are
// taken in their order; ICW2 moves the vector base, the rest is accepted. OCW3
// chooses whether port 20h reads the request or the in-service register.
//
// At power-on the mask is B8h, as a PC's BIOS leaves it: timer (0), keyboard (1),
// cascade (2) and floppy (6) enabled; IRQ 3, 4, 5 and 7 masked until a driver
// unmasks its line.
#pragma once

#include <cstdint>

namespace pc::pic {

void init();  // claims 20h and 21h

// A device raises its IRQ line (0..7): the request is pending until delivered.
// If it is deliverable and the processor's interrupt flag allows, the handler runs
// before raise() returns, on the calling thread; the handler reads the device's
// ports, so call raise() with none of the device's own locks held.
void raise(int irq);

// For the processor: the highest-priority deliverable interrupt number (IRQ + 8),
// marking it in service, or -1 when none is deliverable.
int acknowledge();

uint8_t mask();
uint8_t in_service();
uint8_t pending();

void reset();

}  // namespace pc::pic
