// SPDX-License-Identifier: MIT
#include "platform/host/linux/process/stall_report.h"

#include <cstdio>
#include <vector>

#include "platform/host/base/clock.h"
#include "platform/pc/dma_chip.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/pic.h"
#include "platform/pc/sound_card.h"

namespace host::stall_report {
namespace {

constexpr uint64_t patience_us = 2'000'000;
constexpr uint8_t write_transfer = 0x04;  // mode bits 3..2 = 01: device to memory
constexpr uint8_t transfer_bits = 0x0C;
constexpr int first_irq_vector = 0x08;  // the master 8259 as the BIOS sets it up

uint64_t waiting_since_us = 0;
bool told = false;

// Whether the program waits for a block: a transfer was asked for and no
// interrupt has been delivered since. A key test that finds both a new transfer
// and a new interrupt takes the interrupt to be the transfer's (with --fast it
// comes inside the port write that starts it). A program that waits for a key or
// the clock after its last block came (a message on the status line) is not
// waiting for a block.
uint64_t seen_started = 0, seen_delivered = 0;
bool awaiting = false;

bool awaiting_block() {
  const uint64_t started = pc::sound_card::transfers_started();
  const uint64_t delivered = pc::cpu::interrupts_delivered();
  if (started != seen_started) awaiting = delivered == seen_delivered;
  else if (delivered != seen_delivered) awaiting = false;
  seen_started = started;
  seen_delivered = delivered;
  return awaiting;
}

// "what 1", "what 1 and 3", "what 0, 1 and 3" or "no what".
std::string list(const char* what, const bool* set, int count) {
  std::vector<int> on;
  for (int i = 0; i < count; ++i)
    if (set[i]) on.push_back(i);
  if (on.empty()) return std::string("no ") + what;
  std::string out = std::string(what) + " ";
  for (size_t i = 0; i < on.size(); ++i) {
    if (i > 0) out += i + 1 == on.size() ? " and " : ", ";
    out += std::to_string(on[i]);
  }
  return out;
}

}  // namespace

std::string describe() {
  bool channels[4] = {};
  for (int ch = 0; ch < 4; ++ch) {
    const pc::dma_chip::channel_state s = pc::dma_chip::state(ch);
    // A channel that reached its terminal count has masked itself: the program
    // set it up all the same.
    channels[ch] = (!s.masked || s.terminal_count) && (s.mode & transfer_bits) == write_transfer;
  }
  bool lines[8] = {};
  const uint8_t mask = pc::pic::mask();
  for (int irq = 0; irq < 8; ++irq)
    lines[irq] = !(mask & (1 << irq)) && pc::cpu::get_vector(uint8_t(first_irq_vector + irq));

  const pc::sound_card::config card = pc::sound_card::wiring();
  char port[8];
  std::snprintf(port, sizeof port, "%X", unsigned(card.base));
  std::string line = "no block has completed for 2 seconds: the program set up " +
                     list("DMA channel", channels, 4) + " and " + list("IRQ", lines, 8);
  if (!card.present) return line + "; there is no card (--no-card)";
  line += pc::sound_card::transfers_started() > 0
              ? std::string(" and asked the card at port ") + port + " to record"
              : std::string(", but the card at port ") + port + " was never asked to record";
  return line + "; the card is wired to port " + port + ", DMA channel " +
         std::to_string(card.dma) + ", IRQ " + std::to_string(card.irq);
}

void waiting(bool waiting) {
  if (!awaiting_block() || !waiting) {
    waiting_since_us = 0;
    return;
  }
  const uint64_t now = clock::now_us();
  if (waiting_since_us == 0) waiting_since_us = now;
  if (told || now - waiting_since_us < patience_us) return;
  told = true;
  std::fprintf(stderr, "vuly: %s\n", describe().c_str());
}

void reset() {
  waiting_since_us = 0;
  told = false;
  seen_started = seen_delivered = 0;
  awaiting = false;
}

}  // namespace host::stall_report
