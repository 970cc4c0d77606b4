// SPDX-License-Identifier: MIT
// What --stats reports: blocks taken, render passes and their timing, and for a
// live source how late its samples reach memory.
#pragma once

#include <cstdint>
#include <cstdio>

namespace host::stats {

// Starts the elapsed time.
void start();

void block_taken();
uint64_t blocks();
void pass_begin();
void pass_end();
// A live input's samples went into memory this long after they arrived from the
// device. Safe from any thread.
void capture_delivered(uint64_t latency_us);

struct summary {
  uint64_t blocks = 0;
  uint64_t passes = 0;
  double elapsed_seconds = 0;
  double blocks_per_second = 0;
  double mean_pass_ms = 0;
  double worst_pass_ms = 0;
  double recording_fraction = 0;  // of the card's time, spent with a transfer in flight
  double playback_latency_ms = -1;  // none when negative
  // Live sources only (live is false when no sample arrived from a device).
  bool live = false;
  double capture_latency_median_ms = 0;
  double capture_latency_worst_ms = 0;
  double input_wait_seconds = 0;  // transfers past their length, waiting for samples
};

// recording_seconds, card_seconds and input_wait_seconds as the card counts them.
summary summarise(double recording_seconds, double card_seconds, double input_wait_seconds = 0);
// --play: the output's latency, printed with the rest.
void set_playback_latency_ms(double ms);

// One labelled line each ("blocks: 100000").
void print(FILE* out, const summary& s);

void reset();

}  // namespace host::stats
