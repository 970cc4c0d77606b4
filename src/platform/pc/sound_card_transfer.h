// SPDX-License-Identifier: MIT
// The card's transfer engine, as the DSP's port protocol (sound_card_dsp.cpp)
// drives it: the converter's rate, a transfer started by a command or ended by a
// reset, and the timeline of a transfer in flight (sound_card_transfer.cpp).
//
// One lock guards the card's state, the DSP's registers and the engine's alike.
// It is never held while the IRQ is raised, since the handler reads the card's
// ports (on whichever thread delivers it), nor while the input is called, which
// may take a while. The calls below that take the lock as an argument are made
// with it held, and may let it go in between.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/pc/sound_card.h"

namespace pc::sound_card {

extern std::mutex card_mutex;

namespace engine {

// At init, under the lock: the card as wired, what its converter hears, the rate
// of the power-on time constant.
void plug_in(const config& cfg, const input& in, double rate);
// The input hears the rate from the start (init, without the lock).
void announce_rate();
// At shutdown, under the lock: a transfer in flight ends, and the card's event
// leaves the timeline.
void unplug();

// A new time constant.
void set_rate(double rate, std::unique_lock<std::mutex>& lock);
// A DMA command: length + 1 bytes into memory or out of it, in place of a
// transfer still running. In fast mode it completes here.
void start(bool to_memory, uint16_t length, std::unique_lock<std::mutex>& lock);
// The DSP goes into reset: a completion raising its IRQ on another thread
// finishes first, then nothing of the transfer in flight is still to come.
void reset(std::unique_lock<std::mutex>& lock);

}  // namespace engine

namespace dsp {

// For the engine at a transfer's end, under the lock: raises the DSP's interrupt
// line; false when it is still up, unacknowledged, from the last one (no new
// edge until the status is read).
bool raise_line();

}  // namespace dsp

}  // namespace pc::sound_card
