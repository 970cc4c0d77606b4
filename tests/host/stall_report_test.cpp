// SPDX-License-Identifier: MIT
// The line that tells why a loop waits in vain: what the program set up on the PC
// (the DMA channel, the IRQ, a transfer asked of the card) beside the card's wiring.
#include "platform/host/linux/process/stall_report.h"

#include <gtest/gtest.h>

#include "capture/dma.h"
#include "platform/api/dos.h"
#include "platform/pc/io.h"
#include "platform/pc/sound_card.h"
#include "support/analyser.h"

namespace {

void handler() {}

class StallReport : public analyser::PoweredOn {
 protected:
  // What the capture driver does: its DMA channel into memory, its IRQ unmasked
  // with a handler, and (when the card answers there) a transfer asked at base.
  static void program(int dma, int irq, uint16_t base) {
    ASSERT_EQ(dma::dma_setup(uint8_t(dma), 0x2000, 0, 1023, 0), 0);
    dos::set_interrupt_vector(uint8_t(8 + irq), handler);
    pc::io::out(0x21, uint8_t(pc::io::in(0x21) & ~(1 << irq)));
    pc::io::out(uint16_t(base + 0xC), 0x24);  // 8-bit single-cycle input, 1024 bytes
    pc::io::out(uint16_t(base + 0xC), 0xFF);
    pc::io::out(uint16_t(base + 0xC), 0x03);
  }
};

TEST_F(StallReport, NamesWhatTheProgramSetUpAndHowTheCardIsWired) {
  const struct {
    const char* what;
    pc::sound_card::config card;
    int dma, irq;
    uint16_t base;
    std::string line;
  } cases[] = {
      {"another DMA channel", {true, 0x220, 2, 5, true}, 1, 5, 0x220,
       "no block has completed for 2 seconds: the program set up DMA channel 1 and IRQ 5 and "
       "asked the card at port 220 to record; the card is wired to port 220, DMA channel 2, IRQ 5"},
      // The card moves its bytes, but raises a line the program did not unmask.
      {"another IRQ", {true, 0x220, 1, 7, true}, 1, 5, 0x220,
       "no block has completed for 2 seconds: the program set up DMA channel 1 and IRQ 5 and "
       "asked the card at port 220 to record; the card is wired to port 220, DMA channel 1, IRQ 7"},
      {"another port", {true, 0x240, 1, 5, true}, 1, 5, 0x220,
       "no block has completed for 2 seconds: the program set up DMA channel 1 and IRQ 5, but "
       "the card at port 240 was never asked to record; the card is wired to port 240, DMA "
       "channel 1, IRQ 5"},
      {"no card", {false, 0x220, 1, 5, true}, 1, 5, 0x220,
       "no block has completed for 2 seconds: the program set up DMA channel 1 and IRQ 5; "
       "there is no card (--no-card)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    analyser::power_on();
    pc::sound_card::init(c.card, {});
    program(c.dma, c.irq, c.base);
    EXPECT_EQ(host::stall_report::describe(), c.line);
    pc::sound_card::shutdown();
  }
}

TEST_F(StallReport, NothingSetUpIsSaidSo) {
  pc::sound_card::init({}, {});
  EXPECT_EQ(host::stall_report::describe(),
            "no block has completed for 2 seconds: the program set up no DMA channel and no IRQ, "
            "but the card at port 220 was never asked to record; the card is wired to port 220, "
            "DMA channel 1, IRQ 5");
}

}  // namespace
