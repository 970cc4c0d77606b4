// SPDX-License-Identifier: MIT
#include "capture/sb_dsp.h"

#include <cassert>

#include "platform/api/dos.h"

namespace sb_dsp {

uint16_t reset_port = 0x226;
uint16_t read_data_port = 0x22A;
uint16_t write_port = 0x22C;
uint16_t read_status_port = 0x22E;

namespace {

constexpr uint8_t status_bit = 0x80;  // write port: busy; read status: a byte waits
constexpr uint8_t reset_answer = 0xAA;
constexpr uint16_t reset_time_constant = 0xA5;
constexpr int reset_polls = 200;
// The DSP takes a reset only from a pulse of at least 3 µs on its reset line.
constexpr uint32_t reset_pulse_us = 3;

constexpr uint8_t cmd_time_constant = 0x40;
constexpr uint8_t cmd_dma_output = 0x14;  // 8-bit single-cycle DMA output
constexpr uint8_t cmd_dma_input = 0x24;   // 8-bit single-cycle DMA input
constexpr uint8_t cmd_speaker_on = 0xD1;
constexpr uint8_t cmd_speaker_off = 0xD3;

}  // namespace

void sb_set_base(uint16_t base) {
  reset_port = uint16_t(base + 0x6);
  read_data_port = uint16_t(base + 0xA);
  write_port = uint16_t(base + 0xC);
  read_status_port = uint16_t(base + 0xE);
}

void dsp_write(uint8_t value) {
  while (dos::port_in(write_port) & status_bit) {
  }
  dos::port_out(write_port, value);
}

uint16_t dsp_reset() {
  dos::port_out(reset_port, 1);
  dos::delay_us(reset_pulse_us);
  dos::port_out(reset_port, 0);
  // A byte other than the answer is read and so dropped; polling goes on.
  for (int poll = 0; poll < reset_polls; ++poll) {
    if ((dos::port_in(read_status_port) & status_bit) &&
        dos::port_in(read_data_port) == reset_answer) {
      dsp_set_time_constant(reset_time_constant);
      return reset_time_constant;
    }
  }
  return 0;
}

void dsp_set_time_constant(uint16_t tc) {
  dsp_write(cmd_time_constant);
  dsp_write(uint8_t(tc));
}

void dsp_speaker(uint16_t on) { dsp_write((on & 1) ? cmd_speaker_on : cmd_speaker_off); }

void dsp_start_dma(uint16_t output, uint16_t length) {
  // The DSP takes the length as bytes minus one: length + 1 bytes move.
  dsp_write(output ? cmd_dma_output : cmd_dma_input);
  dsp_write(uint8_t(length));
  dsp_write(uint8_t(length >> 8));
}

uint16_t time_constant(int32_t sample_rate) {
  assert(sample_rate > 0);
  return uint16_t(256 - 1000000 / sample_rate);
}

void reset() { sb_set_base(0x220); }

}  // namespace sb_dsp
