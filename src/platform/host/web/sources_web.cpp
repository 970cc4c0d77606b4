// SPDX-License-Identifier: MIT
// The page's own sources, in the table beside the generated and raw ones
// (sources/backend.h): an audio file that the page decoded (file:NAME), the
// microphone or another input of the browser (capture, capture:NAME); and
// --play's output through the page's audio.
//
// Both are resampled here to the card's rate; a rate change (R) only changes
// the step through the input, so a file keeps its pitch.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/host/base/clock.h"
#include "platform/host/base/stats.h"
#include "platform/host/process/failure.h"
#include "platform/host/sources/backend.h"
#include "platform/host/sources/playback.h"
#include "platform/host/web/page.h"
#include "platform/host/web/resample.h"
#include "platform/pc/sound_card.h"

namespace host::sources {
namespace {

// ---- file:NAME ------------------------------------------------------------------

struct decoded {
  std::vector<float> samples;
  double file_rate = 0;
  double rate = default_rate;  // the card's
  web::resample::plan plan;
  double position = 0;  // in the file's samples
  bool loop = false;
  bool done = false;
} file;

float file_sample(int64_t i) {
  const int64_t n = int64_t(file.samples.size());
  if (i >= 0 && i < n) return file.samples[size_t(i)];
  if (!file.loop || n == 0) return 0;
  return file.samples[size_t(((i % n) + n) % n)];
}

void file_advance(double samples) {
  file.position += samples;
  const double n = double(file.samples.size());
  if (file.position < n) return;
  if (file.loop && n > 0) {
    file.position = std::fmod(file.position, n);
    return;
  }
  if (!file.done) {
    file.done = true;
    reached_end();
  }
}

void file_set_rate(void*, double hz) {
  file.rate = hz;
  file.plan = web::resample::for_rates(file.file_rate, hz);
}

void file_read(void*, uint8_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (file.done) {
      out[i] = silence;
      continue;
    }
    out[i] = convert(web::resample::at_position(file.plan, file.position, file_sample));
    file_advance(file.plan.step);
  }
}

void file_skip(void*, size_t n) {
  if (!file.done) file_advance(double(n) * file.plan.step);
}

bool open_file(std::string_view args, const open_options& options, pc::sound_card::input* input,
               std::string* why) {
  if (args.size() < 2 || args[0] != ':') {
    *why = "a file source needs a file name: file:NAME";
    return false;
  }
  file = decoded{};
  if (!web::decoded_file(&file.samples, &file.file_rate, why)) return false;
  file.loop = options.loop;
  file_set_rate(nullptr, default_rate);
  input->set_rate = file_set_rate;
  input->read = file_read;
  input->skip = file_skip;
  return true;
}

void close_file() { file = decoded{}; }

// ---- capture, capture:NAME ------------------------------------------------------

constexpr size_t card_ring_size = 1 << 17;  // samples at the card's rate, a second or more

struct live_input {
  bool open = false;
  bool started = false;  // the page's input delivers
  double device_rate = 0;
  double rate = default_rate;
  web::resample::plan plan;
  // The device's samples not yet used up, from device sample `first` on.
  std::vector<float> device;
  int64_t first = 0;
  double position = 0;  // the next card sample's place among the device's samples
  uint8_t ring[card_ring_size];
  uint64_t written = 0, taken = 0;
  // Before the device delivers, the card hears silence on the wall clock.
  uint64_t silence_from_us = 0;
  uint64_t arrived_us = 0;  // when the device's last burst came
  std::string label;
} live;

std::vector<float> staging;

size_t live_available(void*) {
  if (!live.started) {
    const uint64_t owed = uint64_t(double(clock::now_us() - live.silence_from_us) * live.rate / 1e6);
    return size_t(owed > live.taken ? owed - live.taken : 0);
  }
  return size_t(live.written - live.taken);
}

void live_read(void*, uint8_t* out, size_t n) {
  if (live.started && live.taken < live.written)
    stats::capture_delivered(clock::now_us() - live.arrived_us);
  size_t i = 0;
  for (; i < n && live.taken < live.written; ++i)
    out[i] = live.ring[live.taken++ & (card_ring_size - 1)];
  for (; i < n; ++i) {
    out[i] = silence;
    if (!live.started) ++live.taken;
  }
}

void live_skip(void*, size_t n) {
  if (!live.started) {
    live.taken += n;
    return;
  }
  live.taken = std::min(live.written, live.taken + n);
}

void live_flush(void* context) { live_skip(context, live_available(context)); }

void live_set_rate(void*, double hz) {
  live.rate = hz;
  if (live.started) live.plan = web::resample::for_rates(live.device_rate, hz);
}

// What has arrived from the device, through the resampler into the card's ring.
void live_resample() {
  const int64_t last = live.first + int64_t(live.device.size());
  const auto at = [](int64_t i) {
    return i >= live.first && i < live.first + int64_t(live.device.size())
               ? live.device[size_t(i - live.first)]
               : 0.0f;
  };
  while (live.position + live.plan.reach < double(last)) {
    live.ring[live.written++ & (card_ring_size - 1)] =
        convert(web::resample::at_position(live.plan, live.position, at));
    live.position += live.plan.step;
  }
  // The card keeps a second at most; what it did not take is overwritten.
  if (live.written - live.taken > card_ring_size) live.taken = live.written - card_ring_size;
  const int64_t keep_from = int64_t(live.position) - live.plan.reach - 1;
  if (keep_from > live.first) {
    live.device.erase(live.device.begin(), live.device.begin() + (keep_from - live.first));
    live.first = keep_from;
  }
}

bool open_capture(std::string_view args, const open_options&, pc::sound_card::input* input,
                  std::string* why) {
  if (!args.empty() && (args[0] != ':' || args.size() < 2)) {
    *why = "expected capture or capture:NAME";
    return false;
  }
  live.open = true;
  live.started = false;
  live.written = live.taken = 0;
  live.silence_from_us = clock::now_us();
  live.device.clear();
  live.first = 0;
  live.position = 0;
  input->set_rate = live_set_rate;
  input->read = live_read;
  input->skip = live_skip;
  input->available = live_available;
  input->flush = live_flush;
  web::start_capture(args.empty() ? std::string() : std::string(args.substr(1)));
  return true;
}

void close_capture() { live.open = false; }

bool check_capture(std::string_view args, std::string* why) {
  if (!args.empty() && (args[0] != ':' || args.size() < 2)) {
    *why = "expected capture or capture:NAME";
    return false;
  }
  return true;
}

// ---- --play ------------------------------------------------------------------------

struct player {
  pc::sound_card::input source;
  double rate = default_rate;
  std::vector<uint8_t> bytes;
  std::vector<float> samples;
} play;

void play_out(const uint8_t* in, size_t n) {
  play.samples.resize(n);
  for (size_t i = 0; i < n; ++i) play.samples[i] = float((double(in[i]) - 128.0) / 127.5);
  web::play(play.samples.data(), n, play.rate);
  stats::set_playback_latency_ms(web::play_latency_ms());
}

void play_set_rate(void*, double hz) {
  play.rate = hz;
  if (play.source.set_rate) play.source.set_rate(play.source.context, hz);
}

void play_read(void*, uint8_t* out, size_t n) {
  play.source.read(play.source.context, out, n);
  play_out(out, n);
}

// The page's output starts 40 ms ahead of the present when it has run dry.
constexpr double newest_heard_s = 0.05;

// What the card does not record is still heard, but only as it goes by: after
// the card was idle a while (freeze mode) most of a skip is past, and playing all
// of it would put the output that far behind the screen for good. Only its
// newest 50 ms are played; the rest goes by unheard, as it went by the card.
void play_skip(void*, size_t n) {
  if (n == 0) return;
  const size_t newest = std::min(n, std::max<size_t>(1, size_t(play.rate * newest_heard_s)));
  size_t past = n - newest;
  play.bytes.resize(newest);
  if (past > 0 && play.source.skip) {
    play.source.skip(play.source.context, past);
    past = 0;
  }
  for (size_t k; past > 0; past -= k) {
    k = std::min(past, newest);
    play.source.read(play.source.context, play.bytes.data(), k);
  }
  play.source.read(play.source.context, play.bytes.data(), newest);
  play_out(play.bytes.data(), newest);
}

}  // namespace

const backend file_backend = {"file", "file:NAME", false, open_file, close_file};
const backend capture_backend = {"capture", "capture[:NAME]", true, open_capture, close_capture,
                                 check_capture};

bool open_later(const std::string& source_name, const open_options& options, const later_hooks&,
                pc::sound_card::input* input, std::string* error) {
  return open(source_name, options, input, error);
}

void finish_later() {}

std::vector<capture_device> capture_devices(std::string* why_none, bool* unanswered) {
  if (why_none) *why_none = "the page lists its inputs once the microphone is allowed";
  if (unanswered) *unanswered = false;
  return {};
}

std::string device_in_use() {
  if (!live.open) return "";
  return live.label.empty() ? "the default input" : live.label;
}

namespace playback {

bool start(pc::sound_card::input* in, std::string*) {
  play = player{};
  play.source = *in;
  in->context = nullptr;
  in->set_rate = play_set_rate;
  in->read = play_read;
  in->skip = play_skip;
  return true;
}

void stop() { play = player{}; }

double latency_ms() { return web::play_latency_ms(); }

}  // namespace playback
}  // namespace host::sources

using host::sources::live;

extern "C" {

// The page's input started, at its rate, with the label it has.
EMSCRIPTEN_KEEPALIVE void vuly_web_capture_started(double rate, const char* label) {
  if (!live.open) return;
  live.device_rate = rate;
  live.label = label;
  live.plan = host::web::resample::for_rates(rate, live.rate);
  live.started = true;
  live.written = live.taken = 0;
}

// Room for n samples of the input, which the page fills, then hands over.
EMSCRIPTEN_KEEPALIVE float* vuly_web_capture_buffer(int n) {
  host::sources::staging.resize(size_t(n));
  return host::sources::staging.data();
}

EMSCRIPTEN_KEEPALIVE void vuly_web_captured(int n) {
  if (!live.open || !live.started) return;
  const float* in = host::sources::staging.data();
  live.device.insert(live.device.end(), in, in + n);
  host::sources::live_resample();
  live.arrived_us = host::clock::now_us();
  host::stats::capture_arrived(live.arrived_us);
  pc::sound_card::input_arrived();
}

// The page could not have its input (no microphone, permission refused): the
// program ends with the line, as when a capture device cannot be opened.
EMSCRIPTEN_KEEPALIVE void vuly_web_capture_failed(const char* why) {
  host::failure::report(std::string("capture: ") + why, 2);
}

}  // extern "C"
