// The card's resources from the BLASTER environment variable: A (port, hex),
// D (DMA channel), I (IRQ).
#pragma once

#include <cstdint>

namespace blaster {

int is_blaster_entry(const char* text);
uint16_t parse_hex(const char* text);
// Reads the first BLASTER entry of the environment into sb_port, sb_dma, sb_irq.
void read_blaster(char** environment);
// Refuses a DMA channel or IRQ the driver cannot serve: message, exit code 1.
void check_resources();

}  // namespace blaster
