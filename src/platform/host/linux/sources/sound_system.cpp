// SPDX-License-Identifier: MIT
#include "platform/host/sources/sound_system.h"

#include <SDL.h>
#include <dlfcn.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/host/base/clock.h"
#include "platform/host/base/printable.h"
#include "platform/host/process/signals.h"

namespace host::sources::sound_system {
namespace {

using wall_clock = std::chrono::steady_clock;

constexpr size_t queue_size = 8;
constexpr auto look_interval = std::chrono::milliseconds(250);
// A job that was about to end when the Ctrl-Break came (a wait of its own that
// notices the Ctrl-Break too) is given this long.
constexpr auto grace_at_break = std::chrono::milliseconds(250);
constexpr auto wait_slice = std::chrono::milliseconds(20);
// A device whose callback has not run for this long may have stalled: its server
// is asked whether it still answers, within watch_patience.
constexpr uint64_t quiet_us = 1'000'000;
constexpr auto watch_patience = std::chrono::seconds(1);
constexpr uint64_t retry_us = 1'000'000;
constexpr uint64_t idle_retry_us = 5'000'000;

struct keeper {
  std::mutex lock;
  std::condition_variable work;  // to the thread: a job, or no more watching
  std::condition_variable done;  // to the waiters: a job finished
  job queue[queue_size] = {};
  uint64_t posted = 0, finished = 0;
  void (*look)() = nullptr;
  bool started = false;
  std::thread::id thread_id;
  std::atomic<bool> given_up{false};
  bool at_break = false;
  std::string server;  // the server the last bring_up asked
  bool refused = false;  // and it was not there, or refused the connection
};

// Never destroyed: the thread, which may be held in a server for good, must find
// it still there while the process ends.
keeper& k = *new keeper;

void serve() {
  std::unique_lock l(k.lock);
  wall_clock::time_point next_look = wall_clock::now() + look_interval;
  for (;;) {
    const auto has_job = [] { return k.posted != k.finished; };
    if (k.look)
      k.work.wait_until(l, next_look, has_job);
    else
      k.work.wait(l, [&] { return has_job() || k.look; });
    if (has_job()) {
      const job j = k.queue[k.finished % queue_size];
      l.unlock();
      j();
      l.lock();
      ++k.finished;
      k.done.notify_all();
      continue;
    }
    if (k.look && wall_clock::now() >= next_look) {
      void (*look)() = k.look;
      l.unlock();
      look();
      l.lock();
      next_look = wall_clock::now() + look_interval;
    } else if (!k.look) {
      next_look = wall_clock::now() + look_interval;
    }
  }
}

// The ticket of the job queued, or 0 when none could be.
uint64_t queue(job j) {
  std::lock_guard l(k.lock);
  if (k.given_up.load() || k.posted - k.finished >= queue_size) return 0;
  if (!k.started) {
    std::thread thread(serve);
    k.thread_id = thread.get_id();
    thread.detach();
    k.started = true;
  }
  k.queue[k.posted % queue_size] = j;
  ++k.posted;
  k.work.notify_one();
  return k.posted;
}

bool wait_for(uint64_t ticket, std::chrono::milliseconds patience) {
  if (ticket == 0) return false;
  std::unique_lock l(k.lock);
  wall_clock::time_point deadline = wall_clock::now() + patience;
  bool broken = false;
  while (k.finished < ticket) {
    const wall_clock::time_point now = wall_clock::now();
    if (!broken && host::signals::break_seen()) {
      broken = true;
      deadline = std::min(deadline, now + grace_at_break);
    }
    if (now >= deadline) {
      k.given_up.store(true);
      k.at_break = broken;
      return false;
    }
    k.done.wait_for(l, std::min<wall_clock::duration>(wait_slice, deadline - now));
  }
  return true;
}

void note_server(const std::string& server, bool refused) {
  std::lock_guard l(k.lock);
  k.server = server;
  k.refused = refused;
}

// ALSA's library prints what it finds wrong (no card 0, an unknown PCM) on
// standard error itself, unless a handler is set. It is loaded with SDL, which
// links it or loads it; taken here by name, so that vuly needs no ALSA of its own.
void say_nothing(const char*, int, const char*, int, const char*, ...) {}

void hold_alsa_back() {
  static bool done = false;
  if (done) return;
  done = true;
  using handler = void (*)(const char*, int, const char*, int, const char*, ...);
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
  if (!alsa) return;
  auto set = reinterpret_cast<int (*)(handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set) set(say_nothing);
}

// Where SDL would look for a sound server: nothing named, or a list of drivers
// that names PulseAudio.
bool sdl_may_use_pulse(bool* driver_named) {
  const char* named = std::getenv("SDL_AUDIODRIVER");
  *driver_named = named && *named;
  return !*driver_named || std::strstr(named, "pulse") != nullptr;
}

// SDL talks to a sound server that took the connection and does not answer.
bool server_silent() {
  const char* driver = SDL_GetCurrentAudioDriver();
  if (!driver || std::strcmp(driver, "pulseaudio") != 0) return false;
  std::string server, why;
  return ask_pulse_server(watch_patience, &server, &why) == server_answer::silent;
}

}  // namespace

void post(job j) { queue(j); }

// A job that runs another (an open that opens a source) runs it in place.
bool on_thread() {
  std::lock_guard l(k.lock);
  return k.started && std::this_thread::get_id() == k.thread_id;
}

bool run(job j, std::chrono::milliseconds patience) {
  if (on_thread()) {
    j();
    return true;
  }
  return wait_for(queue(j), patience);
}

bool settle(std::chrono::milliseconds patience) {
  if (on_thread()) return true;
  uint64_t ticket = 0;
  {
    std::lock_guard l(k.lock);
    if (k.given_up.load()) return false;
    ticket = k.posted;
  }
  return ticket == 0 || wait_for(ticket, patience);
}

void give_up() { k.given_up.store(true); }
bool given_up() { return k.given_up.load(); }
bool given_up_at_break() {
  std::lock_guard l(k.lock);
  return k.at_break;
}

bool bring_up(std::string* why, bool* unanswered, const std::string& same_driver) {
  *unanswered = false;
  {
    std::lock_guard l(k.lock);
    k.refused = false;
  }
  hold_alsa_back();
  static const bool monitors = SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
  (void)monitors;
  bool driver_named = !same_driver.empty();
  const char* driver = driver_named ? same_driver.c_str() : nullptr;
  if (driver_named ? same_driver == "pulseaudio" : sdl_may_use_pulse(&driver_named)) {
    std::string server, line;
    const server_answer answer = ask_pulse_server(answer_patience, &server, &line);
    note_server(server, answer == server_answer::none);
    switch (answer) {
      case server_answer::answered:
        if (!driver_named) driver = "pulseaudio";
        break;
      case server_answer::none:
        break;
      case server_answer::silent:
        *unanswered = true;
        *why = line;
        return false;
    }
  }
  // SDL's audio on its own, not as a subsystem: SDL_Quit leaves it alone, so that
  // a device held by a stopped server does not hold the end of the process.
  if (SDL_AudioInit(driver) != 0) {
    *why = sdl_error();
    return false;
  }
  return true;
}

void bring_down() {
  if (SDL_GetCurrentAudioDriver()) SDL_AudioQuit();
}

std::string unanswered(std::chrono::milliseconds patience) {
  std::lock_guard l(k.lock);
  return unanswered_line(k.server, patience, k.at_break);
}

std::string refused_line() {
  std::lock_guard l(k.lock);
  if (!k.refused) return "";
  return std::string("no sound server answered") +
         (k.server.empty() ? "" : " at " + printable(k.server, std::string::npos)) +
         " (is PulseAudio or PipeWire running?)";
}

std::string sdl_error() {
  const char* e = SDL_GetError();
  return e && *e ? e : "no reason given";
}

std::string current_driver() {
  const char* driver = SDL_GetCurrentAudioDriver();
  return driver ? driver : "";
}

void watched_device::heard() { last_heard_us.store(host::clock::now_us(), std::memory_order_relaxed); }

namespace {

bool open_device(watched_device* d, const std::string& name, bool capture, int rate, int frames,
                 void (*callback)(void*, uint8_t*, int), int allowed_changes) {
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = uint16_t(frames);
  want.callback = callback;
  d->id = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), capture ? 1 : 0, &want, &have,
                              allowed_changes);
  if (d->id == 0) return false;
  d->driver = current_driver();
  d->name = name;
  d->capture = capture;
  d->rate = have.freq;
  d->frames = have.samples;
  d->callback = callback;
  d->heard();
  return true;
}

// SDL's audio brought up again and the device opened as it was, at the rate it
// had, which the card's side counts on: false while the server is not back.
bool reopen(watched_device* d) {
  bring_down();  // SDL's audio knew a server that is gone
  std::string why;
  bool unanswered = false;
  if (!bring_up(&why, &unanswered, d->driver)) return false;
  if (!open_device(d, d->name, d->capture, d->rate, d->frames, d->callback, 0)) {
    bring_down();
    return false;
  }
  start_watched(d);
  return true;
}

}  // namespace

bool open_watched(watched_device* d, const std::string& name, bool capture, int rate, int frames,
                  void (*callback)(void*, uint8_t*, int)) {
  d->gone = d->stalled = false;
  d->next_try_us = 0;
  return open_device(d, name, capture, rate, frames, callback, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
}

void start_watched(watched_device* d) {
  d->heard();
  SDL_PauseAudioDevice(d->id, 0);
}

change look_at(watched_device* d) {
  const uint64_t now = host::clock::now_us();
  if (d->id != 0 && SDL_GetAudioDeviceStatus(d->id) == SDL_AUDIO_STOPPED) {
    // SDL's thread met the error and no longer waits on the server: closing joins it.
    SDL_CloseAudioDevice(d->id);
    d->id = 0;
    d->stalled = false;
    d->next_try_us = now + retry_us;
    if (d->gone) return change::none;
    d->gone = true;
    return change::lost;
  }
  if (d->id != 0) {
    // (Heard after `now` was read is not quiet.)
    const bool quiet = d->last_heard_us.load(std::memory_order_relaxed) + quiet_us < now;
    if (!quiet) {
      d->next_try_us = 0;
      if (!d->stalled) return change::none;
      d->gone = d->stalled = false;
      return change::back;
    }
    // A device may be quiet because nothing plays into the output it monitors (the
    // server lets an idle output sleep): only a server that does not answer has
    // stalled it. It is asked again every second while it does not, every few
    // while it does.
    if (now < d->next_try_us) return change::none;
    const bool silent = server_silent();
    d->next_try_us = host::clock::now_us() + (silent ? retry_us : idle_retry_us);
    if (silent == d->stalled) return change::none;
    d->stalled = silent;
    if (silent == d->gone) return change::none;
    d->gone = silent;
    return silent ? change::lost : change::back;
  }
  if (now < d->next_try_us) return change::none;
  d->next_try_us = now + retry_us;
  if (!reopen(d)) return change::none;
  d->gone = false;
  return change::back;
}

void close_watched(watched_device* d) {
  if (d->id != 0 && d->stalled) {
    give_up();
    return;
  }
  if (d->id != 0) SDL_CloseAudioDevice(d->id);  // joins SDL's audio thread
  d->id = 0;
  d->gone = d->stalled = false;
  d->next_try_us = 0;
  bring_down();
}

void watch(void (*look)()) {
  std::lock_guard l(k.lock);
  k.look = look;
  k.work.notify_one();
}

void reset() {
  std::unique_lock l(k.lock);
  k.done.wait_for(l, std::chrono::seconds(10), [] { return k.finished == k.posted; });
  k.given_up.store(false);
  k.at_break = false;
  k.server.clear();
  k.refused = false;
  k.look = nullptr;
}

}  // namespace host::sources::sound_system
