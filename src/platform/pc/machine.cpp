#include "platform/pc/machine.h"

#include "platform/pc/dma_chip.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/io.h"
#include "platform/pc/memory.h"
#include "platform/pc/pic.h"
#include "platform/pc/vga.h"

namespace pc::machine {

void power_on() {
  io::reset();
  memory::reset();
  cpu::reset();
  pic::reset();
  dma_chip::reset();
  vga::reset();

  pic::init();
  dma_chip::init();
  vga::init();
}

}  // namespace pc::machine
