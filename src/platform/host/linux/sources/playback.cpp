// SPDX-License-Identifier: MIT
#include "platform/host/sources/playback.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/host/base/stats.h"
#include "platform/host/sources/backend.h"
#include "platform/host/sources/sound_system.h"

namespace host::sources::playback {
namespace {

using wall_clock = std::chrono::steady_clock;

constexpr int wanted_rate = 48000;
constexpr int wanted_frames = 512;  // 10.7 ms a buffer at 48 kHz
// 1.5 s at the highest card rate: more than a block ahead of the speaker and
// the output's latency behind the card, whichever leads.
constexpr size_t ring_size = 1 << 17;
// A buffer made now follows what the device still holds, a buffer or less: on
// average a buffer and a half from the callback to the speaker's last frame.
constexpr double buffers_of_latency = 1.5;
// A device's clock drifts from the wall clock by a hundred parts per million at
// most; the first buffers may go out in a burst. So the speed follows a
// smoothed error slowly, by too little to hear, and only a gap that cannot be
// worn down so is jumped over.
constexpr double jump_seconds = 0.050;
constexpr double most_speed_change = 0.001;
constexpr double speed_per_second_behind = 0.05;  // 10 ms behind: 0.05% faster
constexpr double error_smoothing = 0.02;           // of each buffer's error
constexpr double longest_play_out_seconds = 1.0;

struct player {
  pc::sound_card::input source;
  std::mutex lock;
  bool playing = false;

  // The timeline at the card's rate.
  double rate = default_rate;
  wall_clock::time_point origin{};
  uint64_t made = 0;     // samples the source has made
  uint64_t card_at = 0;  // the card's next sample
  uint64_t timeline = 0;  // changes with the rate
  uint8_t ring[ring_size];
  bool end_seen = false;
  uint64_t end_at = 0;   // a sample at or after the source's end

  // The output, opened, watched and closed on the sound system's thread; the
  // same rate and buffer whenever it is opened again.
  sound_system::watched_device device;
  double device_rate = 0;
  double latency_s = 0;
  uint64_t played_timeline = UINT64_MAX;
  double play_at = 0;  // the timeline's sample the next output frame sounds
  double error = 0;    // smoothed: samples the output is behind the timeline
};

player p;

// The source's samples up to (not including) `end` into the ring; what the ring
// cannot hold is passed over.
void make_until(uint64_t end) {
  if (end <= p.made) return;
  if (end - p.made > ring_size) {
    const uint64_t passed = end - ring_size - p.made;
    if (p.source.skip) p.source.skip(p.source.context, size_t(passed));
    p.made += passed;
  }
  while (p.made < end) {
    const size_t at = size_t(p.made % ring_size);
    const size_t n = size_t(std::min<uint64_t>(end - p.made, ring_size - at));
    if (p.source.read)
      p.source.read(p.source.context, p.ring + at, n);
    else
      std::memset(p.ring + at, silence, n);
    p.made += n;
  }
  if (!p.end_seen && at_end()) {
    p.end_seen = true;
    p.end_at = p.made;
  }
}

// Sample i of the timeline, which make_until has made; one the ring no longer
// holds is silence.
uint8_t sample(uint64_t i) { return p.made - i > ring_size ? silence : p.ring[i % ring_size]; }

double seconds_since_origin(wall_clock::time_point t) {
  return std::chrono::duration<double>(t - p.origin).count();
}

void read_played(void*, uint8_t* out, size_t n) {
  std::lock_guard hold(p.lock);
  // The card reads a transfer's samples as it starts it: the first of them is
  // due now, and a read is never early, so the earliest origin that the reads
  // imply is the card's own.
  const wall_clock::time_point now = wall_clock::now();
  const auto implied = now - std::chrono::duration_cast<wall_clock::duration>(
                                 std::chrono::duration<double>(double(p.card_at) / p.rate));
  if (implied < p.origin) p.origin = implied;
  make_until(p.card_at + n);
  for (size_t i = 0; i < n; ++i) out[i] = sample(p.card_at + i);
  p.card_at += n;
}

void skip_played(void*, size_t n) {
  std::lock_guard hold(p.lock);
  p.card_at += n;
}

// The card's rate changed: the timeline at the old rate ends where the card
// stands, and a new one starts now.
void set_played_rate(void*, double hz) {
  std::lock_guard hold(p.lock);
  if (p.card_at > p.made) {
    if (p.source.skip) p.source.skip(p.source.context, size_t(p.card_at - p.made));
    p.made = p.card_at;
  }
  if (p.source.set_rate) p.source.set_rate(p.source.context, hz);
  p.rate = hz;
  p.origin = wall_clock::now();
  p.made = p.card_at = 0;
  p.end_seen = at_end();
  p.end_at = 0;
  ++p.timeline;
}

void SDLCALL on_output(void*, Uint8* stream, int len) {
  float* out = reinterpret_cast<float*>(stream);
  const int frames = len / int(sizeof(float));
  p.device.heard();
  std::lock_guard hold(p.lock);
  const double due = (seconds_since_origin(wall_clock::now()) + p.latency_s) * p.rate;
  const double behind = due - p.play_at;
  if (p.played_timeline != p.timeline || std::fabs(behind) > jump_seconds * p.rate) {
    p.played_timeline = p.timeline;
    p.play_at = std::max(0.0, due);
    p.error = 0;
  } else {
    p.error += error_smoothing * (behind - p.error);
  }
  const double speed =
      1 + std::clamp(p.error / p.rate * speed_per_second_behind, -most_speed_change, most_speed_change);
  const double step = p.rate / p.device_rate * speed;
  // Linear interpolation between the converter's samples: the 8-bit signal has
  // nothing above the card's half rate worth a better filter.
  for (int j = 0; j < frames; ++j) {
    const uint64_t i = uint64_t(p.play_at);
    const double f = p.play_at - double(i);
    make_until(i + 2);
    const double a = sample(i), b = sample(i + 1);
    out[j] = float((a + (b - a) * f - 128.0) / 127.5);
    p.play_at += step;
  }
}

void look_at_output() {
  switch (sound_system::look_at(&p.device)) {
    case sound_system::change::lost:
      device_changed("--play: sound output device lost", "sound output lost");
      break;
    case sound_system::change::back:
      device_changed("--play: sound output device back", "");
      break;
    case sound_system::change::none:
      break;
  }
}

// What start asks of the sound system's thread, and what came of it.
struct start_request {
  bool ok = false;
  std::string why;
};
start_request starting;

void open_output() {
  starting = start_request{};
  bool unanswered = false;
  if (!sound_system::bring_up(&starting.why, &unanswered)) {
    if (!unanswered) starting.why = "no sound output device (" + starting.why + ")";
    return;
  }
  {
    // Before the device can call back.
    std::lock_guard hold(p.lock);
    p.device_rate = wanted_rate;
  }
  if (!sound_system::open_watched(&p.device, "", false, wanted_rate, wanted_frames, on_output)) {
    // Without its server SDL's own driver tried, and its complaint hides the cause.
    const std::string server = sound_system::refused_line();
    starting.why = server.empty() ? "no sound output device (" + sound_system::sdl_error() + ")"
                                  : server + ", and SDL's " + sound_system::current_driver() +
                                        " driver has no sound output device";
    sound_system::bring_down();
    return;
  }
  {
    std::lock_guard hold(p.lock);
    p.device_rate = p.device.rate;
    p.latency_s = buffers_of_latency * p.device.frames / p.device_rate;
  }
  sound_system::start_watched(&p.device);
  sound_system::watch(look_at_output);
  starting.ok = true;
}

void close_output() {
  sound_system::watch(nullptr);
  sound_system::close_watched(&p.device);
}

}  // namespace

bool start(pc::sound_card::input* in, std::string* why) {
  stop();
  // The player is set up before the device can call back.
  {
    std::lock_guard hold(p.lock);
    p.source = *in;
    p.rate = default_rate;
    p.origin = wall_clock::now();
    p.made = p.card_at = 0;
    p.end_seen = false;
    p.played_timeline = UINT64_MAX;
  }
  const bool finished = sound_system::run(open_output, sound_system::open_patience);
  if (!finished || !starting.ok) {
    // An open given up on that finishes after all plays silence.
    *why = finished ? starting.why : sound_system::unanswered(sound_system::open_patience);
    std::lock_guard hold(p.lock);
    p.source = pc::sound_card::input{};
    return false;
  }
  p.playing = true;
  stats::set_playback_latency_ms(latency_ms());
  *in = pc::sound_card::input{};
  in->context = &p;
  in->set_rate = set_played_rate;
  in->read = read_played;
  in->skip = skip_played;
  return true;
}

void stop() {
  if (!p.playing) return;
  double play_out = 0;
  {
    std::lock_guard hold(p.lock);
    if (p.end_seen && p.played_timeline == p.timeline)
      play_out = std::max(0.0, (double(p.end_at) - p.play_at) / p.rate) + p.latency_s;
  }
  if (play_out > 0)
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(play_out, longest_play_out_seconds)));
  sound_system::run(close_output, sound_system::close_patience);
  p.playing = false;
  std::lock_guard hold(p.lock);
  p.source = pc::sound_card::input{};
}

double latency_ms() { return p.playing ? p.latency_s * 1000 : -1; }

}  // namespace host::sources::playback
