// SPDX-License-Identifier: MIT
// What --stats reports: blocks taken, render passes and their timing, how long a
// block's sound takes to reach the screen, and for a live source how late its
// samples reach memory.
#pragma once

#include <cstdint>
#include <cstdio>

namespace host::stats {

// Starts the elapsed time.
void start();

void block_taken();
uint64_t blocks();
// last_sample_us: when the last sample of the block that a pass may take was
// due on the clock (0: not known, as with --fast, where the card's time is not
// the clock's). A live input's own arrival times (capture_arrived) stand first.
void pass_begin(uint64_t last_sample_us = 0);
void pass_end();
// A live input's samples went into memory this long after they arrived from the
// device. Safe from any thread.
void capture_delivered(uint64_t latency_us);
// The last sample that a live input delivered arrived from the device then.
// Safe from any thread.
void capture_arrived(uint64_t at_us);

// Sound to screen. The program's thread hands a frame over: every block whose
// pass has ended since the last hand-off is in it; returns the mark to give to
// frame_shown. A frame handed over and replaced before it was shown leaves its
// blocks to the next one shown.
uint64_t frame_handed();
// The frame handed with that mark was shown at at_us. From one thread at a time
// (the window's, or headless the program's).
void frame_shown(uint64_t mark, uint64_t at_us);

struct summary {
  uint64_t blocks = 0;
  uint64_t passes = 0;
  double elapsed_seconds = 0;
  double blocks_per_second = 0;
  double mean_pass_ms = 0;
  double worst_pass_ms = 0;
  double recording_fraction = 0;  // of the card's time, spent with a transfer in flight
  double card_rate_hz = 0;        // the rate the card samples at; none when 0 (no card)
  // From a block's last sample to the frame that shows it (shown is false when
  // no block with a known time was shown).
  bool shown = false;
  double sound_to_screen_median_ms = 0;
  double sound_to_screen_worst_ms = 0;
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
