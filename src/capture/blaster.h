// SPDX-License-Identifier: MIT
// The card's resources from the BLASTER environment variable: A (port, hex),
// D (DMA channel), I (IRQ).
//
// The value is a list of fields separated by spaces, each a capital letter
// followed at once by its number ("A220 I5 D1 H5 P330 T6"). Fields other than A,
// D and I are skipped; a field given twice takes its last value. Nothing else
// sets sb_port, sb_dma or sb_irq.
#pragma once

#include <cstdint>

namespace blaster {

// 1 if text begins with the seven capitals BLASTER, else 0. The eighth character
// is not looked at, so BLASTERX=... is an entry too.
int is_blaster_entry(const char* text);

// Hex digits of either case from the start of text, in 16 bits; the first other
// character ends the number, and no digits give 0 (there is no 0x prefix).
uint16_t parse_hex(const char* text);

// Reads the first BLASTER entry of the environment (name=value texts ending with
// a null entry; nullptr stands for none) into sb_port, sb_dma and sb_irq. The walk
// stops at that first entry even if it yields nothing; without one the settings
// keep their values.
void read_blaster(char** environment);

// Refuses a DMA channel above 3 or an IRQ outside 0..7, which the driver cannot
// serve: a line on the console and exit code 1. A negative DMA channel passes
// here; the DMA routines refuse it at capture start.
void check_resources();

}  // namespace blaster
