// SPDX-License-Identifier: MIT
// The first 8237 DMA controller: one single-cycle transfer between the card and a
// buffer, masking a channel, reading its count. The routines never print: they
// return 0 or -1 and leave a code in dma_error.
#pragma once

#include <cstdint>

namespace dma {

extern uint16_t dma_error;
extern const char* const dma_error_messages[13];
extern const uint8_t dma_page_ports[4];

int16_t dma_setup(int16_t channel, uint16_t segment, uint16_t offset, uint16_t length,
                  int16_t direction);
int16_t dma_mask_channel(int16_t channel);
int32_t dma_read_count(int16_t channel);

void reset();

}  // namespace dma
