// The sound card's thread in real time: the host runs the card's work over time
// (pc::sound_card::pace) on a thread of its own, scheduled so that it runs as
// soon as it wakes. The simulated card itself knows nothing of threads or Linux.
#pragma once

namespace host::card_thread {

// After pc::sound_card::init: starts the card's thread (nothing in fast mode, for
// which pace() returns at once). A thread of an earlier card is joined first.
void start();
// Shuts the card down (pc::sound_card::shutdown) and joins its thread.
void stop();

}  // namespace host::card_thread
