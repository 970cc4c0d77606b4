// The master 8259 interrupt controller: port 20h takes the end-of-interrupt
// command 20h, port 21h is the interrupt mask register. IRQ n arrives as
// interrupt n + 8; it is delivered only while unmasked and not already in
// service, and stays pending until then.
#pragma once

#include <cstdint>

namespace pc::pic {

void init();  // claims 20h and 21h
// A device raises its IRQ line (0..7): the request is pending until delivered.
void raise(int irq);

// For the processor: the highest-priority deliverable interrupt number (IRQ + 8),
// marking it in service, or -1 when none is deliverable.
int acknowledge();

uint8_t mask();
uint8_t in_service();
uint8_t pending();

void reset();

}  // namespace pc::pic
