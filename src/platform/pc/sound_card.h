// SPDX-License-Identifier: MIT
// A Sound Blaster compatible card: the DSP at its base port (reset base + 6, read
// data base + Ah, write base + Ch, read status base + Eh), an 8-bit converter that
// hears an audio input, a DMA channel and an IRQ line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::sound_card {

// What the converter hears, supplied by the host. Samples are the converter's
// output: unsigned 8-bit, 128 for silence, at the card's current rate.
struct input {
  void* context = nullptr;
  // The card's sampling rate changed (a new time constant).
  void (*set_rate)(void* context, double hz) = nullptr;
  // The next n samples of the input's timeline.
  void (*read)(void* context, uint8_t* out, size_t n) = nullptr;
  // Drop the next n samples (they went by while the card was not recording).
  void (*skip)(void* context, size_t n) = nullptr;
  // A live input runs on its own: how many samples are waiting now, and drop them
  // all. Null for inputs that produce samples on demand.
  size_t (*available)(void* context) = nullptr;
  void (*flush)(void* context) = nullptr;
  // Optional, for a live input: the samples of the last read are in memory now.
  void (*delivered)(void* context) = nullptr;
  // Optional, for a live input: when its samples came. Each call hands over the
  // next burst not told of yet, oldest first: `count` samples that arrived at
  // `at` on the machine's clock; false when there is none. A flush or a new rate
  // drops what it told of. Without it, samples are taken as having come when the
  // card finds them waiting.
  bool (*arrival)(void* context, size_t* count, int64_t* at) = nullptr;
};

struct config {
  bool present = true;      // false: nothing answers at any base port
  uint16_t base = 0x220;
  int dma = 1;
  int irq = 5;
  bool fast = false;        // complete each transfer as soon as it is started
  // The rate a time constant stands for. Null: 1,000,000 / (256 - tc), as the
  // DSP divides its clock, so that most rates come out a little off the one a
  // program meant. A host may answer with that rate instead, as a card with an
  // exact rate register would sample.
  double (*rate_of_time_constant)(uint8_t tc) = nullptr;
};

// Claims the card's ports. In real time the card's work over time (each
// transfer paced by the machine's clock, a live input recorded as it comes) is
// done in the events it posts on the machine's timeline (pc::machine), run by
// whoever reaches their time; fast mode needs none.
void init(const config& cfg, const input& in);
// Ends a transfer in flight, takes the card's event off the timeline and releases
// the ports. Call it with nothing pacing the machine.
void shutdown();

// Seconds during which a transfer was in flight, and the card's time since init,
// for --stats: the machine's time in real time; in fast mode the sample clock,
// which runs only during transfers, so the card records all of its time.
double recording_seconds();
// Seconds by which live transfers ran past their nominal length, waiting for
// their samples to arrive.
double input_wait_seconds();

// A live input says that samples have arrived: a transfer waiting for them takes
// them at once. Safe from any thread.
void input_arrived();
double elapsed_seconds();
// For --stats: the machine's time (ns) at which the last sample of the transfer
// that ended last was heard: its nominal end, or for a live input when its last
// samples reached the card. 0 before any, and in fast mode, where the card's
// time is not the wall clock.
int64_t last_block_end();

// For --stats: the rate in Hz at which the last recording sampled (a program's
// reset at its end sets another that nothing records at), or before any the
// current one.
double rate();

// For the host's report on a program that waits for a block in vain: how the
// card is wired, and the transfers it was asked for since init.
config wiring();
uint64_t transfers_started();

}  // namespace pc::sound_card
