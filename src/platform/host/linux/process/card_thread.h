// SPDX-License-Identifier: MIT
// The machine's time in real time: the host's wall clock becomes the PC's
// (pc::machine::drive_in_real_time), and the card's work over time, the events
// it posts on the machine's timeline, is paced by a thread of the host's
// (pc::machine::pace), scheduled so that it runs as soon as it wakes. The
// simulated PC itself knows nothing of threads or Linux.
#pragma once

namespace host::card_thread {

// After pc::sound_card::init: the wall clock drives the machine; the pacing
// thread starts when the card works in real time (not absent, not in fast mode,
// where a transfer completes at once). A thread of an earlier card is joined
// first.
void start();
// Stops the pacing and joins its thread, then shuts the card down
// (pc::sound_card::shutdown); the machine's time stands from then on.
void stop();

// The calling thread wakes on time and runs as soon as it wakes: the pacing
// thread, and the program's thread, whose key test halts until shortly before a
// block is due.
void keep_punctual();

}  // namespace host::card_thread
