// SPDX-License-Identifier: MIT
#include "platform/host/base/stats.h"

#include <algorithm>
#include <atomic>

#include "platform/host/base/clock.h"

namespace host::stats {
namespace {

uint64_t start_us = 0;
uint64_t block_count = 0;
uint64_t pass_count = 0;
uint64_t pass_start_us = 0;
uint64_t pass_total_us = 0;
uint64_t pass_worst_us = 0;
bool in_pass = false;
double playback_latency = -1;

// Capture latencies in steps of 10 us up to 0.2 s, the last step for all beyond.
constexpr uint64_t latency_step_us = 10;
constexpr size_t latency_steps = 20000;
std::atomic<uint32_t> latency_counts[latency_steps];
std::atomic<uint64_t> latency_total{0};
std::atomic<uint64_t> latency_worst_us{0};

// The median of the latencies so far, at the middle of its step.
double latency_median_us() {
  const uint64_t total = latency_total.load(std::memory_order_relaxed);
  uint64_t below = 0;
  for (size_t i = 0; i < latency_steps; ++i) {
    below += latency_counts[i].load(std::memory_order_relaxed);
    if (2 * below >= total) return (double(i) + 0.5) * latency_step_us;
  }
  return double(latency_steps) * latency_step_us;
}

}  // namespace

void start() { start_us = clock::now_us(); }

void set_playback_latency_ms(double ms) { playback_latency = ms; }

void block_taken() { ++block_count; }
uint64_t blocks() { return block_count; }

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

void capture_delivered(uint64_t latency_us) {
  const size_t step = size_t(std::min<uint64_t>(latency_us / latency_step_us, latency_steps - 1));
  latency_counts[step].fetch_add(1, std::memory_order_relaxed);
  latency_total.fetch_add(1, std::memory_order_relaxed);
  uint64_t worst = latency_worst_us.load(std::memory_order_relaxed);
  while (latency_us > worst &&
         !latency_worst_us.compare_exchange_weak(worst, latency_us, std::memory_order_relaxed)) {
  }
}

summary summarise(double recording_seconds, double card_seconds, double input_wait_seconds) {
  summary s;
  s.blocks = block_count;
  s.passes = pass_count;
  s.elapsed_seconds = double(clock::now_us() - start_us) / 1e6;
  if (s.elapsed_seconds > 0) s.blocks_per_second = double(block_count) / s.elapsed_seconds;
  if (pass_count > 0) s.mean_pass_ms = double(pass_total_us) / double(pass_count) / 1e3;
  s.worst_pass_ms = double(pass_worst_us) / 1e3;
  if (card_seconds > 0) s.recording_fraction = recording_seconds / card_seconds;
  s.playback_latency_ms = playback_latency;
  s.live = latency_total.load(std::memory_order_relaxed) > 0;
  if (s.live) {
    s.capture_latency_median_ms = latency_median_us() / 1e3;
    s.capture_latency_worst_ms = double(latency_worst_us.load(std::memory_order_relaxed)) / 1e3;
    s.input_wait_seconds = input_wait_seconds;
  }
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
  if (s.playback_latency_ms >= 0) std::fprintf(out, "playback latency ms: %.1f\n", s.playback_latency_ms);
  if (s.live) {
    std::fprintf(out, "capture latency median ms: %.3f\n", s.capture_latency_median_ms);
    std::fprintf(out, "capture latency worst ms: %.3f\n", s.capture_latency_worst_ms);
    std::fprintf(out, "input wait seconds: %.3f\n", s.input_wait_seconds);
  }
  std::fflush(out);
}

void reset() {
  start_us = clock::now_us();
  block_count = pass_count = 0;
  pass_start_us = pass_total_us = pass_worst_us = 0;
  in_pass = false;
  playback_latency = -1;
  for (auto& count : latency_counts) count.store(0, std::memory_order_relaxed);
  latency_total.store(0, std::memory_order_relaxed);
  latency_worst_us.store(0, std::memory_order_relaxed);
}

}  // namespace host::stats
