// SPDX-License-Identifier: MIT
// capture and capture:NAME: a live input of the sound system through SDL2.
//
// SDL's audio thread hands over mono floats at the device's rate, a few
// milliseconds at a time; its callback only copies them into a ring that it alone
// writes, notes when they came, and tells the card. Everything else runs on the
// card's side, which alone reads that ring: it resamples what has arrived to the
// card's rate (so a rate change needs no lock), converts it to 8-bit samples and
// keeps them in a second ring until the card takes or drops them. The time from a
// burst's arrival to the card's write of its samples into memory goes to --stats.
// SDL itself is only called on the sound system's thread (sound_system.h): the
// device is opened, watched and closed there. When it goes away (its server died
// or stopped answering) the input carries on as silence at the card's rate, on
// the wall clock, so the card keeps running; once the server is back the same
// device is opened again, and samples come as before.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/host/base/clock.h"
#include "platform/host/base/printable.h"
#include "platform/host/base/stats.h"
#include "platform/host/sources/backend.h"
#include "platform/host/linux/sources/resampler.h"
#include "platform/host/sources/sound_system.h"
#include "platform/pc/machine.h"
#include "platform/pc/sound_card.h"

namespace host::sources {
namespace {

using wall_clock = std::chrono::steady_clock;

constexpr int wanted_rate = 44100;
// 2.9 ms a callback at 44.1 kHz: a block of 64 samples lasts 1.4 ms, and the
// card must not wait for a burst much longer than its block.
constexpr int wanted_frames = 128;
// A sound server that is not asked for less sends up to two seconds at once (a
// null sink's monitor under a player that asks for no latency), and the card
// may run a burst behind its device: the rings hold two such bursts and more.
constexpr size_t device_ring_size = 1 << 18;  // 5.4 s at 48 kHz
constexpr size_t card_ring_size = 1 << 19;    // 5.4 s at the highest card rate
constexpr size_t resample_chunk = 2048;
// Arrival times of the last bursts: 3 s of them at 2.9 ms a burst.
constexpr size_t burst_ring_size = 1024;

// Samples up to `end` (an index of the ring's stream) came at `at_us`, and on
// the machine's clock at `at_ns`.
struct arrival {
  uint64_t end = 0;
  uint64_t at_us = 0;
  int64_t at_ns = 0;
};

struct live_input {
  // Opened on the sound system's thread, at the same rate whenever it is opened
  // again.
  sound_system::watched_device device;
  double device_rate = 0;  // the card's side's copy of the device's rate
  // The sound system's thread says whether the device is there; the card's side
  // hears silence on the wall clock while it is not.
  std::atomic<bool> connected{false};

  // SDL's thread writes, the card's side reads.
  float device_ring[device_ring_size];
  std::atomic<uint64_t> device_written{0};
  std::atomic<uint64_t> device_read{0};
  arrival bursts[burst_ring_size];
  std::atomic<uint64_t> bursts_written{0};
  uint64_t bursts_read = 0;  // the card's side

  // The card's side only.
  soxr_t resampler = nullptr;
  double rate = 0;
  float resampled[resample_chunk];
  uint8_t card_ring[card_ring_size];
  uint64_t card_written = 0, card_read = 0;
  // When the card ring's samples came, a burst at a time.
  arrival card_bursts[burst_ring_size];
  uint64_t card_bursts_written = 0, card_bursts_read = 0;
  uint64_t card_bursts_told = 0, told_end = 0;  // what the card heard of (arrival_live)
  uint64_t last_read_arrival_us = 0;  // of the oldest sample of the card's last read
  uint64_t last_read_newest_us = 0;   // and of its newest

  bool lost = false;
  wall_clock::time_point lost_at;
  uint64_t silence_taken = 0;
};

live_input live;

void SDLCALL on_capture(void*, Uint8* stream, int len) {
  const float* in = reinterpret_cast<const float*>(stream);
  size_t n = size_t(len) / sizeof(float);
  uint64_t w = live.device_written.load(std::memory_order_relaxed);
  uint64_t r = live.device_read.load(std::memory_order_acquire);
  // A full ring drops what comes: the card was not listening.
  n = std::min(n, device_ring_size - size_t(w - r));
  for (size_t i = 0; i < n; ++i) live.device_ring[(w + i) & (device_ring_size - 1)] = in[i];
  const uint64_t b = live.bursts_written.load(std::memory_order_relaxed);
  live.bursts[b & (burst_ring_size - 1)] =
      arrival{w + n, host::clock::now_us(), pc::machine::now()};
  live.device_written.store(w + n, std::memory_order_release);
  live.bursts_written.store(b + 1, std::memory_order_release);
  live.device.heard();
  pc::sound_card::input_arrived();
}

// The arrival of device samples up to `end`: that of the first burst that
// reaches it (bursts the card's side fell far behind on are forgotten).
arrival arrival_of(uint64_t end) {
  const uint64_t written = live.bursts_written.load(std::memory_order_acquire);
  if (written - live.bursts_read > burst_ring_size / 2) live.bursts_read = written - burst_ring_size / 2;
  while (live.bursts_read < written) {
    const arrival& a = live.bursts[live.bursts_read & (burst_ring_size - 1)];
    if (a.end >= end) return a;
    ++live.bursts_read;
  }
  return arrival{end, host::clock::now_us(), pc::machine::now()};
}

// What has arrived from the device, through the resampler into the card's ring.
void pump() {
  uint64_t w = live.device_written.load(std::memory_order_acquire);
  uint64_t r = live.device_read.load(std::memory_order_relaxed);
  while (r != w) {
    size_t at = size_t(r & (device_ring_size - 1));
    size_t n = size_t(std::min<uint64_t>(w - r, device_ring_size - at));
    size_t used = 0, made = 0;
    if (soxr_process(live.resampler, live.device_ring + at, n, &used, live.resampled,
                     resample_chunk, &made))
      used = n;  // a resampler that fails drops its input: the card hears silence
    for (size_t i = 0; i < made; ++i)
      live.card_ring[live.card_written++ & (card_ring_size - 1)] = convert(live.resampled[i]);
    if (made > 0) {
      const arrival a = arrival_of(r + used);
      live.card_bursts[live.card_bursts_written++ & (burst_ring_size - 1)] =
          arrival{live.card_written, a.at_us, a.at_ns};
    }
    r += used;
    if (used == 0 && made == 0) break;
  }
  live.device_read.store(r, std::memory_order_release);
  // Overwritten samples are the oldest: they are dropped.
  if (live.card_written - live.card_read > card_ring_size)
    live.card_read = live.card_written - card_ring_size;
}

void start_silence_clock() {
  live.lost_at = wall_clock::now();
  live.silence_taken = 0;
}

// Samples of silence that went by since the device was lost and were not taken.
uint64_t silence_due() {
  const bool gone = !live.connected.load(std::memory_order_acquire);
  if (gone != live.lost) {
    live.lost = gone;
    if (gone) start_silence_clock();
  }
  if (!live.lost) return 0;
  double seconds = std::chrono::duration<double>(wall_clock::now() - live.lost_at).count();
  uint64_t went_by = uint64_t(seconds * live.rate);
  return went_by > live.silence_taken ? went_by - live.silence_taken : 0;
}

size_t available_live(void*) {
  pump();
  return size_t(live.card_written - live.card_read + silence_due());
}

// Takes n samples into out (or drops them when out is null); what has not
// arrived is silence.
void take(uint8_t* out, size_t n) {
  pump();
  size_t k = size_t(std::min<uint64_t>(n, live.card_written - live.card_read));
  if (live.card_bursts_written - live.card_bursts_read > burst_ring_size)
    live.card_bursts_read = live.card_bursts_written - burst_ring_size;
  while (live.card_bursts_read < live.card_bursts_written &&
         live.card_bursts[live.card_bursts_read & (burst_ring_size - 1)].end <= live.card_read)
    ++live.card_bursts_read;
  live.last_read_arrival_us = live.card_bursts_read < live.card_bursts_written && k > 0
                                  ? live.card_bursts[live.card_bursts_read & (burst_ring_size - 1)].at_us
                                  : 0;
  live.last_read_newest_us = live.last_read_arrival_us;
  for (uint64_t b = live.card_bursts_read; k > 0 && b < live.card_bursts_written; ++b) {
    const arrival& a = live.card_bursts[b & (burst_ring_size - 1)];
    live.last_read_newest_us = a.at_us;
    if (a.end >= live.card_read + k) break;
  }
  if (out) {
    for (size_t i = 0; i < k; ++i) out[i] = live.card_ring[(live.card_read + i) & (card_ring_size - 1)];
    std::memset(out + k, silence, n - k);
  }
  live.card_read += k;
  if (live.lost) live.silence_taken += n - k;
}

// What the card has heard of arrived no later than this.
void forget_arrivals() {
  live.card_bursts_told = live.card_bursts_written;
  live.told_end = live.card_written;
}

bool arrival_live(void*, size_t* count, int64_t* at) {
  // Bursts the card fell far behind on come with the first it still has.
  if (live.card_bursts_written - live.card_bursts_told > burst_ring_size)
    live.card_bursts_told = live.card_bursts_written - burst_ring_size;
  if (live.card_bursts_told == live.card_bursts_written) return false;
  const arrival& a = live.card_bursts[live.card_bursts_told++ & (burst_ring_size - 1)];
  *count = size_t(a.end - live.told_end);
  *at = a.at_ns;
  live.told_end = a.end;
  return true;
}

void read_live(void*, uint8_t* out, size_t n) { take(out, n); }
void skip_live(void*, size_t n) { take(nullptr, n); }

void delivered_live(void*) {
  if (live.last_read_arrival_us == 0) return;  // silence: nothing arrived
  host::stats::capture_delivered(host::clock::now_us() - live.last_read_arrival_us);
  host::stats::capture_arrived(live.last_read_newest_us);
}

void flush_live(void*) {
  pump();
  live.card_read = live.card_written;
  live.silence_taken += silence_due();
  forget_arrivals();
}

void set_live_rate(void*, double hz) {
  if (hz == live.rate) return;
  soxr_t next = open_resampler(live.device_rate, hz, nullptr);
  if (!next) return;  // keeps the old rate rather than fall silent
  soxr_delete(live.resampler);
  live.resampler = next;
  live.rate = hz;
  // Samples at the old rate mean nothing at the new one.
  pump();
  live.card_read = live.card_written;
  forget_arrivals();
  start_silence_clock();
}

// Where a user who has no device to capture from goes next.
const char next_steps[] = "; see vuly --list-sources, or try --source=demo";

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The device's name as SDL knows it: SDL names a device of a sound server by its
// description, one of another driver by its only name.
std::string sdl_name_of(const capture_device& d) { return d.description.empty() ? d.name : d.description; }

bool through_sound_server() {
  const char* driver = SDL_GetCurrentAudioDriver();
  return driver && (std::strcmp(driver, "pulseaudio") == 0 || std::strcmp(driver, "pipewire") == 0);
}

// SDL went on without a sound server and found no device of its own: the
// server is the cause, named where the client library knows which it asked.
std::string no_server_and_no_device() {
  std::string server = sound_system::refused_line();
  if (server.empty()) server = "no sound server answered (is PulseAudio or PipeWire running?)";
  const char* driver = SDL_GetCurrentAudioDriver();
  return server + ", and SDL's " + (driver ? driver : "audio") + " driver has no capture device";
}

// With SDL's audio up: the devices, from the sound server when SDL talks to one
// (it knows their names), else from SDL. False, with the line, when the server
// took the listing and did not answer.
bool list_devices(std::vector<capture_device>* devices, std::string* why_none) {
  devices->clear();
  std::string why;
  if (through_sound_server()) {
    switch (pulse_capture_devices(devices, &why)) {
      case server_answer::answered:
        if (devices->empty()) *why_none = "the sound server has no capture device";
        return true;
      case server_answer::silent:
        *why_none = why;
        return false;
      case server_answer::none:
        break;
    }
  }
  const int count = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < count; ++i)
    if (const char* d = SDL_GetAudioDeviceName(i, 1)) devices->push_back({d, "", false});
  if (devices->empty()) *why_none = no_server_and_no_device();
  return true;
}

// A device's name and description come from the sound server, as a capture
// name comes from the command line: either may hold control characters, which
// every message shows escaped, as the source's name in front of it is.
std::string shown(const capture_device& d) { return printable(describe(d), std::string::npos); }

std::string device_line(const std::vector<capture_device>& devices) {
  std::string line;
  for (const capture_device& d : devices) line += (line.empty() ? "" : "; ") + shown(d);
  return line;
}

std::string choice;

// capture:NAME to the one device it picks; false with the reason.
bool choose(const std::string& name, capture_device* chosen, std::string* why) {
  std::string why_none;
  std::vector<capture_device> devices;
  if (!list_devices(&devices, &why_none)) {
    *why = why_none;
    return false;
  }
  if (devices.empty()) {
    *why = "no capture device (" + why_none + ")" + next_steps;
    return false;
  }
  const std::vector<capture_device> matches = matching_devices(devices, name);
  if (matches.empty()) {
    *why = "no capture device's name or description contains \"" + printable(name) + "\"" + next_steps;
    return false;
  }
  if (matches.size() == 1) {
    *chosen = matches[0];
    return true;
  }
  const std::string fits =
      "\"" + printable(name) + "\" matches " + std::to_string(matches.size()) + " capture devices";
  std::string which;
  const capture_device* decided = decided_by_default(matches, &which);
  if (!decided) {
    *why = fits + ", name one of them: " + device_line(matches);
    return false;
  }
  *chosen = *decided;
  choice = fits + ": taking " + which + ", " + shown(*decided);
  return true;
}

bool check_capture(std::string_view args, std::string* why) {
  if (args.empty() || (args[0] == ':' && args.size() >= 2)) return true;
  *why = "expected capture or capture:NAME";
  return false;
}

std::string in_use;

// The open as the sound system's thread does it: what is asked, what came of it.
struct open_request {
  std::string name;  // of capture:NAME; "" for the default
  bool ok = false;
  std::string why;
};
open_request opening;

void look_at_device() {
  switch (sound_system::look_at(&live.device)) {
    case sound_system::change::lost:
      live.connected.store(false, std::memory_order_release);
      device_changed("capture device lost: " + in_use, "lost");
      break;
    case sound_system::change::back:
      live.connected.store(true, std::memory_order_release);
      device_changed("capture device back: " + in_use, "");
      break;
    case sound_system::change::none:
      break;
  }
}

void open_device() {
  open_request& o = opening;
  o.ok = false;
  choice.clear();
  bool unanswered = false;
  if (!sound_system::bring_up(&o.why, &unanswered)) {
    const std::string server = sound_system::refused_line();
    if (!unanswered)
      o.why = (server.empty() ? "no sound system to capture from (" + o.why + ")" : server) +
              next_steps;
    return;
  }
  capture_device chosen;
  bool named = !o.name.empty();
  if (named && !choose(o.name, &chosen, &o.why)) {
    sound_system::bring_down();
    return;
  }
  if (!named) {
    std::vector<capture_device> devices;
    std::string why_none;
    if (!list_devices(&devices, &why_none)) {
      o.why = why_none;
      sound_system::bring_down();
      return;
    }
    for (const capture_device& d : devices)
      if (d.is_default) chosen = d, named = true;  // SDL opens it as "the default"
  }

  // SDL mixes the channels down; the resampler takes the device's rate to the card's.
  live.device_written.store(0);
  live.device_read.store(0);
  live.card_written = live.card_read = 0;
  live.bursts_written.store(0);
  live.bursts_read = live.card_bursts_written = live.card_bursts_read = 0;
  live.card_bursts_told = live.told_end = 0;
  live.lost = false;
  live.rate = default_rate;
  live.connected.store(true, std::memory_order_release);
  if (!sound_system::open_watched(&live.device, o.name.empty() ? std::string() : sdl_name_of(chosen), true,
                                  wanted_rate, wanted_frames, on_capture)) {
    // Without its server the default input is whatever SDL's own driver tries,
    // whose complaint (ALSA's "Couldn't open audio device") hides the cause.
    o.why = !sound_system::refused_line().empty() && o.name.empty()
                ? no_server_and_no_device() + next_steps
                : "no capture device (" + sound_system::sdl_error() + ")" + next_steps;
    sound_system::bring_down();
    return;
  }
  live.device_rate = live.device.rate;
  live.resampler = open_resampler(live.device_rate, live.rate, &o.why);
  if (!live.resampler) {
    sound_system::close_watched(&live.device);
    return;
  }
  in_use = named ? shown(chosen) : "the default input";
  sound_system::start_watched(&live.device);
  sound_system::watch(look_at_device);
  o.ok = true;
}

void close_device() {
  sound_system::watch(nullptr);
  sound_system::close_watched(&live.device);
}

bool open_capture(std::string_view args, const open_options&, pc::sound_card::input* in,
                  std::string* why) {
  if (!check_capture(args, why)) return false;
  opening.name = std::string(args.empty() ? std::string_view() : args.substr(1));
  if (!sound_system::run(open_device, sound_system::open_patience)) {
    *why = sound_system::unanswered(sound_system::open_patience);
    return false;
  }
  if (!opening.ok) {
    *why = opening.why;
    return false;
  }
  in->set_rate = set_live_rate;
  in->read = read_live;
  in->skip = skip_live;
  in->available = available_live;
  in->flush = flush_live;
  in->delivered = delivered_live;
  in->arrival = arrival_live;
  return true;
}

void close_capture() {
  sound_system::run(close_device, sound_system::close_patience);
  in_use.clear();
  choice.clear();
  // The card's side is stopped: its resampler goes with it.
  soxr_delete(live.resampler);
  live.resampler = nullptr;
}

// The listing as the sound system's thread does it.
struct list_request {
  std::vector<capture_device> devices;
  std::string why_none;
  bool answered = true;
};
list_request listing;

void list_on_thread() {
  list_request& l = listing;
  l = list_request{};
  bool unanswered = false;
  if (!sound_system::bring_up(&l.why_none, &unanswered)) {
    l.answered = !unanswered;
    if (!unanswered) l.why_none = "no sound system (" + l.why_none + ")";
    return;
  }
  l.answered = list_devices(&l.devices, &l.why_none);
  sound_system::bring_down();
}

}  // namespace

std::vector<capture_device> capture_devices(std::string* why_none, bool* unanswered) {
  if (unanswered) *unanswered = false;
  if (!sound_system::run(list_on_thread, sound_system::open_patience)) {
    if (why_none) *why_none = sound_system::unanswered(sound_system::open_patience);
    if (unanswered) *unanswered = true;
    return {};
  }
  if (unanswered) *unanswered = !listing.answered;
  if (why_none) *why_none = listing.devices.empty() || !listing.answered ? listing.why_none : "";
  return listing.answered ? listing.devices : std::vector<capture_device>();
}

std::vector<capture_device> matching_devices(const std::vector<capture_device>& devices,
                                             std::string_view name) {
  const std::string wanted = lower(name);
  std::vector<capture_device> exact, containing;
  for (const capture_device& d : devices) {
    const std::string n = lower(d.name), desc = lower(d.description);
    if (n == wanted || desc == wanted) exact.push_back(d);
    else if (n.find(wanted) != std::string::npos || desc.find(wanted) != std::string::npos)
      containing.push_back(d);
  }
  return exact.empty() ? containing : exact;
}

const capture_device* decided_by_default(const std::vector<capture_device>& fits,
                                         std::string* which) {
  const bool all_monitors =
      std::all_of(fits.begin(), fits.end(), [](const capture_device& d) { return d.is_monitor; });
  for (const capture_device& d : fits)
    if (all_monitors && d.monitors_default_output) {
      if (which) *which = "the monitor of the default output";
      return &d;
    }
  for (const capture_device& d : fits)
    if (d.is_default) {
      if (which) *which = "the default input";
      return &d;
    }
  return nullptr;
}

std::string describe(const capture_device& d) {
  return d.description.empty() ? d.name : d.description + " (" + d.name + ")";
}

std::string device_in_use() { return in_use; }
std::string device_choice() { return choice; }

const backend capture_backend = {"capture", "capture, capture:NAME", true, open_capture, close_capture,
                                  check_capture};

}  // namespace host::sources
