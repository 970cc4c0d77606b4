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

// Latencies in steps of 10 us up to 0.2 s, the last step for all beyond. Any
// thread may add one.
constexpr uint64_t latency_step_us = 10;
constexpr size_t latency_steps = 20000;
struct histogram {
  std::atomic<uint32_t> counts[latency_steps];
  std::atomic<uint64_t> total{0};
  std::atomic<uint64_t> worst_us{0};
};

void add(histogram& h, uint64_t latency_us) {
  const size_t step = size_t(std::min<uint64_t>(latency_us / latency_step_us, latency_steps - 1));
  h.counts[step].fetch_add(1, std::memory_order_relaxed);
  h.total.fetch_add(1, std::memory_order_relaxed);
  uint64_t worst = h.worst_us.load(std::memory_order_relaxed);
  while (latency_us > worst &&
         !h.worst_us.compare_exchange_weak(worst, latency_us, std::memory_order_relaxed)) {
  }
}

uint64_t count(const histogram& h) { return h.total.load(std::memory_order_relaxed); }
double worst_ms(const histogram& h) { return double(h.worst_us.load(std::memory_order_relaxed)) / 1e3; }

// The median of the latencies so far, at the middle of its step.
double median_ms(const histogram& h) {
  const uint64_t total = count(h);
  uint64_t below = 0;
  for (size_t i = 0; i < latency_steps; ++i) {
    below += h.counts[i].load(std::memory_order_relaxed);
    if (2 * below >= total) return (double(i) + 0.5) * latency_step_us / 1e3;
  }
  return double(latency_steps) * latency_step_us / 1e3;
}

void clear(histogram& h) {
  for (auto& c : h.counts) c.store(0, std::memory_order_relaxed);
  h.total.store(0, std::memory_order_relaxed);
  h.worst_us.store(0, std::memory_order_relaxed);
}

histogram capture_latency;
histogram sound_to_screen;

// When each block's last sample came, from the end of its pass until a frame
// showing it is shown: written by the program's thread, read by the one that
// shows frames. A window that falls this many blocks behind (seconds, even at
// the shortest blocks) loses the oldest.
constexpr uint64_t waiting_size = 4096;
std::atomic<uint64_t> waiting_since_us[waiting_size];
std::atomic<uint64_t> waiting_written{0};
uint64_t waiting_shown = 0;  // by the thread that shows frames
std::atomic<uint64_t> last_arrival_us{0};  // a live input's latest sample
uint64_t pass_last_sample_us = 0;  // for the block that the pass in progress may take
uint64_t pass_block_us = 0;        // the block that it took, 0 for none

}  // namespace

void start() { start_us = clock::now_us(); }

void set_playback_latency_ms(double ms) { playback_latency = ms; }

void block_taken() {
  ++block_count;
  if (in_pass) pass_block_us = pass_last_sample_us;
}
uint64_t blocks() { return block_count; }

void pass_begin(uint64_t last_sample_us) {
  pass_start_us = clock::now_us();
  in_pass = true;
  // Between a block's end and the next start the card records nothing, so the
  // latest sample delivered is the ready block's last.
  const uint64_t arrived = last_arrival_us.load(std::memory_order_relaxed);
  pass_last_sample_us = arrived ? arrived : last_sample_us;
  pass_block_us = 0;
}

void pass_end() {
  if (!in_pass) return;
  in_pass = false;
  const uint64_t took = clock::now_us() - pass_start_us;
  ++pass_count;
  pass_total_us += took;
  pass_worst_us = std::max(pass_worst_us, took);
  // The block is drawn now: the next frame handed over shows it.
  if (pass_block_us == 0) return;
  const uint64_t n = waiting_written.load(std::memory_order_relaxed);
  waiting_since_us[n % waiting_size].store(pass_block_us, std::memory_order_relaxed);
  waiting_written.store(n + 1, std::memory_order_release);
  pass_block_us = 0;
}

uint64_t frame_handed() { return waiting_written.load(std::memory_order_acquire); }

void frame_shown(uint64_t mark, uint64_t at_us) {
  // An older mark (a frame that was replaced, then shown late) adds nothing.
  if (mark <= waiting_shown) return;
  const uint64_t from = std::max(waiting_shown, mark > waiting_size ? mark - waiting_size : 0);
  for (uint64_t i = from; i < mark; ++i) {
    const uint64_t since = waiting_since_us[i % waiting_size].load(std::memory_order_relaxed);
    add(sound_to_screen, at_us > since ? at_us - since : 0);
  }
  waiting_shown = mark;
}

void capture_delivered(uint64_t latency_us) { add(capture_latency, latency_us); }

void capture_arrived(uint64_t at_us) { last_arrival_us.store(at_us, std::memory_order_relaxed); }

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
  s.shown = count(sound_to_screen) > 0;
  if (s.shown) {
    s.sound_to_screen_median_ms = median_ms(sound_to_screen);
    s.sound_to_screen_worst_ms = worst_ms(sound_to_screen);
  }
  s.live = count(capture_latency) > 0;
  if (s.live) {
    s.capture_latency_median_ms = median_ms(capture_latency);
    s.capture_latency_worst_ms = worst_ms(capture_latency);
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
  if (s.card_rate_hz > 0) std::fprintf(out, "card rate hz: %.1f\n", s.card_rate_hz);
  if (s.playback_latency_ms >= 0) std::fprintf(out, "playback latency ms: %.1f\n", s.playback_latency_ms);
  if (s.shown) {
    std::fprintf(out, "sound to screen median ms: %.3f\n", s.sound_to_screen_median_ms);
    std::fprintf(out, "sound to screen worst ms: %.3f\n", s.sound_to_screen_worst_ms);
  }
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
  clear(capture_latency);
  clear(sound_to_screen);
  waiting_written.store(0, std::memory_order_relaxed);
  waiting_shown = 0;
  last_arrival_us.store(0, std::memory_order_relaxed);
  pass_last_sample_us = pass_block_us = 0;
}

}  // namespace host::stats
