// SPDX-License-Identifier: MIT
#include "platform/pc/pic.h"

#include <cassert>
#include <mutex>

#include "platform/pc/interrupts.h"
#include "platform/pc/io.h"

namespace pc::pic {
namespace {

constexpr uint8_t power_on_mask = 0xB8;  // IRQ 3, 4, 5, 7 masked; 0, 1, 2, 6 enabled

// Where the controller is in its initialisation sequence.
enum class init_step { ready, icw2, icw3, icw4 };

struct controller {
  uint8_t irr;  // interrupt request register
  uint8_t isr;  // in-service register
  uint8_t imr;  // interrupt mask register
  uint8_t vector_base;
  bool read_isr;  // OCW3: port 20h reads the ISR instead of the IRR
  init_step step;
  bool single;    // ICW1 bit 1: no ICW3
  bool need_icw4;  // ICW1 bit 0
};
controller pic{};

// The card's thread raises requests while the program masks and acknowledges.
std::mutex state_mutex;

void power_on() {
  pic = controller{};
  pic.imr = power_on_mask;
  pic.vector_base = 0x08;
}

// The highest-priority request that is unmasked and not held back by an IRQ in
// service of equal or higher priority; -1 if none.
int deliverable_irq() {
  const uint8_t candidates = pic.irr & ~pic.imr;
  for (int irq = 0; irq < 8; ++irq) {
    const uint8_t bit = uint8_t(1 << irq);
    if (pic.isr & bit) return -1;
    if (candidates & bit) return irq;
  }
  return -1;
}

void clear_highest_in_service() {
  for (int irq = 0; irq < 8; ++irq)
    if (pic.isr & (1 << irq)) {
      pic.isr &= uint8_t(~(1 << irq));
      return;
    }
}

uint8_t port_read(uint16_t port) {
  std::lock_guard lock(state_mutex);
  if (port == 0x21) return pic.imr;
  return pic.read_isr ? pic.isr : pic.irr;
}

// Returns true when the write may have made an interrupt deliverable.
bool command(uint8_t value) {
  if (value & 0x10) {  // ICW1: start of initialisation
    pic.imr = 0x00;
    pic.isr = 0x00;
    pic.irr = 0x00;
    pic.read_isr = false;
    pic.single = (value & 0x02) != 0;
    pic.need_icw4 = (value & 0x01) != 0;
    pic.step = init_step::icw2;
    return false;
  }
  if (value & 0x08) {  // OCW3: bits 1..0 = 10 read IRR, 11 read ISR
    if (value & 0x02) pic.read_isr = (value & 0x01) != 0;
    return false;
  }
  // OCW2: bits 7..5 are the command, 2..0 the level for the specific forms.
  switch (value & 0xE0) {
    case 0x20:  // non-specific EOI
      clear_highest_in_service();
      return true;
    case 0x60:  // specific EOI
      pic.isr &= uint8_t(~(1 << (value & 0x07)));
      return true;
    default:  // priority rotation is not used on a PC
      return false;
  }
}

bool data(uint8_t value) {
  switch (pic.step) {
    case init_step::icw2:
      pic.vector_base = value & 0xF8;
      if (!pic.single)
        pic.step = init_step::icw3;
      else
        pic.step = pic.need_icw4 ? init_step::icw4 : init_step::ready;
      return false;
    case init_step::icw3:
      pic.step = pic.need_icw4 ? init_step::icw4 : init_step::ready;
      return false;
    case init_step::icw4:
      pic.step = init_step::ready;
      return false;
    case init_step::ready:  // OCW1: the mask
      pic.imr = value;
      return true;
  }
  return false;
}

void port_write(uint16_t port, uint8_t value) {
  bool may_deliver = false;
  {
    std::lock_guard lock(state_mutex);
    may_deliver = port == 0x20 ? command(value) : data(value);
  }
  // Outside the lock: the handler that may run now writes to this very port.
  if (may_deliver) cpu::service_interrupts();
}

}  // namespace

void init() { io::claim(0x20, 2, port_read, port_write); }

void raise(int irq) {
  assert(irq >= 0 && irq < 8);
  {
    std::lock_guard lock(state_mutex);
    pic.irr |= uint8_t(1 << irq);
  }
  cpu::service_interrupts();
}

int acknowledge() {
  std::lock_guard lock(state_mutex);
  const int irq = deliverable_irq();
  if (irq < 0) return -1;
  pic.irr &= uint8_t(~(1 << irq));
  pic.isr |= uint8_t(1 << irq);
  return pic.vector_base + irq;
}

uint8_t mask() {
  std::lock_guard lock(state_mutex);
  return pic.imr;
}

uint8_t in_service() {
  std::lock_guard lock(state_mutex);
  return pic.isr;
}

uint8_t pending() {
  std::lock_guard lock(state_mutex);
  return pic.irr;
}

void reset() {
  std::lock_guard lock(state_mutex);
  power_on();
}

}  // namespace pc::pic
