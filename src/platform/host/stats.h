// What --stats reports: blocks taken, render passes and their timing.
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

struct summary {
  uint64_t blocks = 0;
  uint64_t passes = 0;
  double elapsed_seconds = 0;
  double blocks_per_second = 0;
  double mean_pass_ms = 0;
  double worst_pass_ms = 0;
  double recording_fraction = 0;  // of the card's time, spent with a transfer in flight
  double playback_latency_ms = -1;  // none when negative
};

// recording_seconds and card_seconds as the card counts them.
summary summarise(double recording_seconds, double card_seconds);
// --play: the output's latency, printed with the rest.
void set_playback_latency_ms(double ms);

// One labelled line each ("blocks: 100000").
void print(FILE* out, const summary& s);

void reset();

}  // namespace host::stats
