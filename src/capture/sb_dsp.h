// SPDX-License-Identifier: MIT
// The Sound Blaster's digital sound processor, reduced to what capture needs:
// reset and detection, the time constant, the speaker, 8-bit single-cycle DMA.
#pragma once

#include <cstdint>

namespace sb_dsp {

// The port set: reset base + 6h, read data base + Ah, write base + Ch,
// read status base + Eh. Until sb_set_base is called: base 220h.
extern uint16_t reset_port, read_data_port, write_port, read_status_port;

void sb_set_base(uint16_t base);
void dsp_write(uint8_t value);
// 0 when no DSP answered AAh within 200 polls; else 165, the time constant written.
uint16_t dsp_reset();
void dsp_set_time_constant(uint16_t tc);
void dsp_speaker(uint16_t on);
void dsp_start_dma(uint16_t output, uint16_t length);
// The time constant for a sampling rate: 256 - 1,000,000 / rate.
uint16_t time_constant(int32_t sample_rate);

void reset();

}  // namespace sb_dsp
