// SPDX-License-Identifier: MIT
// A loop that waits for a block that never comes (the card wired to another DMA
// channel, IRQ or port than the program uses) is told about once: after two
// seconds of waiting without a completed transfer, one line on standard error
// names what the program set up on the PC and how the card is wired.
#pragma once

#include <string>

namespace host::stall_report {

// From each key test of the loop: waiting is true when no block was taken and no
// interrupt delivered since the previous one.
void waiting(bool waiting);

// The line, without the program's name in front: what the program set up (the
// DMA channels unmasked for a transfer into memory, the IRQ lines unmasked with
// a handler, whether the card was asked to record) and the card's wiring.
std::string describe();

void reset();

}  // namespace host::stall_report
