// SPDX-License-Identifier: MIT
// The card at its ports: the DSP's reset, read data, write (commands and data)
// and read status, and the commands it takes. What a command starts over time,
// the engine does (sound_card_transfer.h).
#include <cstdint>
#include <mutex>

#include "platform/pc/io.h"
#include "platform/pc/sound_card.h"
#include "platform/pc/sound_card_transfer.h"

namespace pc::sound_card {

std::mutex card_mutex;

namespace {

// The DSP's ports, from the base.
constexpr uint16_t reset_port = 0x6;
constexpr uint16_t read_data_port = 0xA;
constexpr uint16_t write_port = 0xC;        // written: commands and data; read: write status
constexpr uint16_t read_status_port = 0xE;  // reading it acknowledges the 8-bit IRQ

constexpr uint8_t status_set = 0xFF;    // bit 7: busy (write status), a byte waits (read status)
constexpr uint8_t status_clear = 0x7F;

constexpr uint8_t reset_answer = 0xAA;
// The DSP takes a moment to come out of reset: the answer is there from this
// status read on, which a driver's poll loop waits through.
constexpr int reset_answer_reads = 3;
constexpr uint8_t power_on_time_constant = 0xA5;

constexpr uint8_t cmd_time_constant = 0x40;
constexpr uint8_t cmd_dma_output = 0x14;  // 8-bit single-cycle DMA output
constexpr uint8_t cmd_dma_input = 0x24;   // 8-bit single-cycle DMA input

struct dsp_registers {
  bool reset_line = false;
  int answer_delay = 0;       // status reads until the reset answer is there; 0: none due
  bool data_waiting = false;  // read status bit 7
  uint8_t read_data = 0xFF;
  uint8_t command = 0;
  int data_needed = 0;  // data bytes the command still takes
  int data_taken = 0;
  uint8_t data[2] = {};
  uint8_t time_constant = power_on_time_constant;
  bool irq_line = false;  // raised and not yet acknowledged: no new edge until then
};

// Under card_mutex.
config wired;
dsp_registers regs;
bool plugged_in = false;
double converter_rate = 0;
double recorded_rate = 0;  // of the last recording; 0 before any

double rate_of(uint8_t tc) {
  return wired.rate_of_time_constant ? wired.rate_of_time_constant(tc) : 1e6 / (256 - tc);
}

// The same time constant may stand for another rate now (an exact rate that the
// program changed within one step of the divider).
void set_time_constant(uint8_t tc, std::unique_lock<std::mutex>& lock) {
  const double rate = rate_of(tc);
  if (tc == regs.time_constant && rate == converter_rate) return;
  regs.time_constant = tc;
  converter_rate = rate;
  engine::set_rate(rate, lock);
}

// The DSP goes into reset while the line is high and answers AAh once it falls.
void write_reset(uint8_t value, std::unique_lock<std::mutex>& lock) {
  const bool line = (value & 0x01) != 0;
  if (line == regs.reset_line) return;
  regs.reset_line = line;
  if (!line) {
    regs.answer_delay = reset_answer_reads;
    return;
  }
  engine::reset(lock);
  const uint8_t tc = regs.time_constant;  // the rate outlives a reset
  regs = dsp_registers{};
  regs.reset_line = true;
  regs.time_constant = tc;
}

void write_dsp(uint8_t value, std::unique_lock<std::mutex>& lock) {
  if (regs.reset_line) return;
  if (regs.data_needed == 0) {
    regs.command = value;
    regs.data_taken = 0;
    switch (value) {
      case cmd_time_constant: regs.data_needed = 1; break;
      case cmd_dma_input:
      case cmd_dma_output: regs.data_needed = 2; break;
      // D1h and D3h switch the speaker, which only gates an output that nothing
      // here plays; other commands are taken and ignored.
      default: break;
    }
    return;
  }
  regs.data[regs.data_taken++] = value;
  if (--regs.data_needed > 0) return;
  const uint16_t length = uint16_t(regs.data[0] | (regs.data[1] << 8));  // low byte first
  switch (regs.command) {
    case cmd_time_constant: set_time_constant(regs.data[0], lock); break;
    case cmd_dma_input:
      recorded_rate = converter_rate;
      engine::start(true, length, lock);
      break;
    case cmd_dma_output: engine::start(false, length, lock); break;
    default: break;
  }
}

uint8_t port_read(uint16_t port) {
  std::lock_guard lock(card_mutex);
  switch (uint16_t(port - wired.base)) {
    case read_data_port:
      regs.data_waiting = false;
      return regs.read_data;
    case write_port:
      return regs.reset_line ? status_set : status_clear;
    case read_status_port:
      regs.irq_line = false;
      if (regs.answer_delay > 0 && --regs.answer_delay == 0) {
        regs.read_data = reset_answer;
        regs.data_waiting = true;
      }
      return regs.data_waiting ? status_set : status_clear;
    default:
      return 0xFF;
  }
}

void port_write(uint16_t port, uint8_t value) {
  std::unique_lock lock(card_mutex);
  switch (uint16_t(port - wired.base)) {
    case reset_port: write_reset(value, lock); break;
    case write_port: write_dsp(value, lock); break;
    default: break;
  }
}

}  // namespace

bool dsp::raise_line() {
  if (regs.irq_line) return false;
  regs.irq_line = true;
  return true;
}

void init(const config& cfg, const input& in) {
  shutdown();
  {
    std::lock_guard lock(card_mutex);
    wired = cfg;
    regs = dsp_registers{};
    converter_rate = rate_of(power_on_time_constant);
    recorded_rate = 0;
    engine::plug_in(cfg, in, converter_rate);
    plugged_in = true;
  }
  if (!cfg.present) return;

  engine::announce_rate();
  io::claim(uint16_t(cfg.base + reset_port), 1, nullptr, port_write);
  io::claim(uint16_t(cfg.base + read_data_port), 1, port_read, nullptr);
  io::claim(uint16_t(cfg.base + write_port), 1, port_read, port_write);
  io::claim(uint16_t(cfg.base + read_status_port), 1, port_read, nullptr);
}

void shutdown() {
  std::lock_guard lock(card_mutex);
  if (!plugged_in) return;
  engine::unplug();
  if (wired.present)
    for (uint16_t port : {reset_port, read_data_port, write_port, read_status_port})
      io::release(uint16_t(wired.base + port), 1);
  plugged_in = false;
}

double rate() {
  std::lock_guard lock(card_mutex);
  return recorded_rate > 0 ? recorded_rate : converter_rate;
}

config wiring() {
  std::lock_guard lock(card_mutex);
  return wired;
}

}  // namespace pc::sound_card
