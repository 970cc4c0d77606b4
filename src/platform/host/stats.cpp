/*
 * Keeps running totals of blocks and passes in variables shared by the whole file, which summarise
 * turns into rates and means and print writes out as text. Summarising changes none of the totals,
 * so it can be done while counting goes on. Elapsed time runs from the latest start or reset, and
 * start leaves the counts alone.
 */
#include "platform/host/stats.h"

#include <algorithm>

#include "platform/host/clock.h"

namespace host::stats {
namespace {

uint64_t start_us = 0;
uint64_t block_count = 0;
uint64_t pass_count = 0;
uint64_t pass_start_us = 0;
uint64_t pass_total_us = 0;
uint64_t pass_worst_us = 0;
// Makes a pass_end without a pass_begin count for nothing, instead of timing it from an old start.
bool in_pass = false;
double playback_latency = -1;

}  // namespace

void start() { start_us = clock::now_us(); }

void set_playback_latency_ms(double ms) { playback_latency = ms; }

void block_taken() { ++block_count; }
uint64_t blocks() { return block_count; }

// A second begin before the end restarts the timing, and the two count as one pass.
void pass_begin() {
  pass_start_us = clock::now_us();
  in_pass = true;
}

void pass_end() {
  if (!in_pass) return;
  in_pass = false;
  const uint64_t took = clock::now_us() - pass_start_us;
  ++pass_count;
  pass_total_us += took;
  pass_worst_us = std::max(pass_worst_us, took);
}

summary summarise(double recording_seconds, double card_seconds) {
  summary s;
  s.blocks = block_count;
  s.passes = pass_count;
  s.elapsed_seconds = double(clock::now_us() - start_us) / 1e6;
  if (s.elapsed_seconds > 0) s.blocks_per_second = double(block_count) / s.elapsed_seconds;
  // Microseconds to milliseconds: 3 passes totalling 6000 us give 2.0; with no passes the mean
  // stays 0.
  if (pass_count > 0) s.mean_pass_ms = double(pass_total_us) / double(pass_count) / 1e3;
  s.worst_pass_ms = double(pass_worst_us) / 1e3;
  if (card_seconds > 0) s.recording_fraction = recording_seconds / card_seconds;
  s.playback_latency_ms = playback_latency;
  return s;
}

void print(FILE* out, const summary& s) {
  std::fprintf(out, "blocks: %llu\n", static_cast<unsigned long long>(s.blocks));
  std::fprintf(out, "passes: %llu\n", static_cast<unsigned long long>(s.passes));
  std::fprintf(out, "elapsed seconds: %.3f\n", s.elapsed_seconds);
  std::fprintf(out, "blocks per second: %.1f\n", s.blocks_per_second);
  std::fprintf(out, "mean pass ms: %.3f\n", s.mean_pass_ms);
  std::fprintf(out, "worst pass ms: %.3f\n", s.worst_pass_ms);
  std::fprintf(out, "recording fraction: %.3f\n", s.recording_fraction);
  // A latency of 0 is still printed.
  if (s.playback_latency_ms >= 0) std::fprintf(out, "playback latency ms: %.1f\n", s.playback_latency_ms);
  std::fflush(out);
}

void reset() {
  start_us = clock::now_us();
  block_count = pass_count = 0;
  pass_start_us = pass_total_us = pass_worst_us = 0;
  in_pass = false;
  playback_latency = -1;
}

}  // namespace host::stats
