// The PC as a whole: brings every device but the sound card to its power-on state
// and wires its ports. The sound card is plugged in afterwards (sound_card::init).
#pragma once

namespace pc::machine {

// Releases every port, clears memory and the interrupt vectors, resets the PIC,
// the DMA controller and the VGA, and claims their ports. Call it with no device
// thread running; the launcher calls it once, tests before each case.
void power_on();

}  // namespace pc::machine
