// SPDX-License-Identifier: MIT
// A live source opened on first use. The card hands its input the rate at power-on
// and at every change, and asks for samples only once a transfer runs: the first
// ask starts the open on the sound system's thread, and the card's thread goes on
// at once (a server that does not answer holds only that thread). The card's
// later looks take what came of it, and hand the source the rate the card runs
// at. Until then, and for good when it could not be opened, the input is silence
// that has not arrived yet, as a device that went away is.
#include <atomic>
#include <chrono>
#include <cstring>

#include "platform/host/base/printable.h"
#include "platform/host/sources/backend.h"

namespace host::sources {
namespace {

using wall_clock = std::chrono::steady_clock;

struct later_source {
  std::string name;
  open_options options;
  later_hooks hooks;
  // The card's side (and, once the card is stopped, the closing thread's).
  bool asked = false;    // the open was posted
  bool settled = false;  // what came of it was taken
  bool ok = false;
  wall_clock::time_point deadline{};
  std::atomic<double> rate{0};
  // Written by the open on the sound system's thread, read once it is done.
  pc::sound_card::input real;
  bool opened = false;
  std::string error;
  std::atomic<bool> done{false};
};

later_source later;

void open_on_sound_thread() {
  later.opened = open_dispatched(later.name, later.options, &later.real, &later.error);
  later.done.store(true, std::memory_order_release);
}

void fail(const std::string& line) {
  later.settled = true;
  later.ok = false;
  if (later.hooks.failed) later.hooks.failed(line);
}

// The open is done: what came of it, taken once.
void take_outcome() {
  if (!later.opened) {
    fail(later.error);
    return;
  }
  later.settled = later.ok = true;
  const double rate = later.rate.load();
  if (rate > 0 && later.real.set_rate) later.real.set_rate(later.real.context, rate);
  if (later.hooks.opened) later.hooks.opened();
}

std::string unanswered_for_source() {
  return printable(later.name) + ": " + sound_system::unanswered(sound_system::open_patience);
}

// The card calls its input one function at a time, so this needs no lock.
bool ready() {
  if (later.settled) return later.ok;
  if (!later.asked) {
    later.asked = true;
    later.deadline = wall_clock::now() + sound_system::open_patience;
    sound_system::post(open_on_sound_thread);
    return false;
  }
  if (later.done.load(std::memory_order_acquire)) {
    take_outcome();
    return later.ok;
  }
  if (wall_clock::now() >= later.deadline || sound_system::given_up()) {
    sound_system::give_up();
    fail(unanswered_for_source());
  }
  return false;
}

void set_rate_later(void*, double hz) {
  later.rate.store(hz);
  if (later.settled && later.ok && later.real.set_rate) later.real.set_rate(later.real.context, hz);
}

void read_later(void*, uint8_t* out, size_t n) {
  if (ready() && later.real.read)
    later.real.read(later.real.context, out, n);
  else
    std::memset(out, silence, n);
}

void skip_later(void*, size_t n) {
  if (ready() && later.real.skip) later.real.skip(later.real.context, n);
}

size_t available_later(void*) {
  return ready() && later.real.available ? later.real.available(later.real.context) : 0;
}

void flush_later(void*) {
  if (ready() && later.real.flush) later.real.flush(later.real.context);
}

bool arrival_later(void*, size_t* count, int64_t* at) {
  return later.settled && later.ok && later.real.arrival &&
         later.real.arrival(later.real.context, count, at);
}

void delivered_later(void*) {
  if (later.settled && later.ok && later.real.delivered) later.real.delivered(later.real.context);
}

}  // namespace

void finish_later() {
  const bool pending = later.asked && !later.settled;
  if (pending) {
    // The card is stopped and the open it started is still under way: it is
    // waited for (a Ctrl-Break cuts the wait short), and a source that could not
    // be had says so, even though the card never heard of it.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(later.deadline - wall_clock::now());
    const bool done = sound_system::settle(std::max(left, std::chrono::milliseconds(0)));
    if (done && later.done.load(std::memory_order_acquire)) {
      if (!later.opened) fail(later.error);
    } else {
      sound_system::give_up();
      fail(unanswered_for_source());
    }
  }
  later.name.clear();
  later.hooks = later_hooks{};
  later.asked = later.settled = later.ok = false;
  later.rate.store(0);
  // An open given up on may still finish some day, into what is left here.
  if (sound_system::given_up()) return;
  later.real = pc::sound_card::input{};
  later.opened = false;
  later.error.clear();
  later.done.store(false);
}

bool open_later(const std::string& source_name, const open_options& options,
                const later_hooks& hooks, pc::sound_card::input* input, std::string* error) {
  close();
  *input = pc::sound_card::input{};
  if (!is_live(source_name)) {
    *error = printable(source_name) + ": not a live source";
    return false;
  }
  std::string why;
  if (!check(source_name, &why)) {
    *error = printable(source_name) + ": " + why;
    return false;
  }
  later.name = source_name;
  later.options = options;
  later.hooks = hooks;
  input->set_rate = set_rate_later;
  input->read = read_later;
  input->skip = skip_later;
  input->available = available_later;
  input->flush = flush_later;
  input->delivered = delivered_later;
  input->arrival = arrival_later;
  return true;
}

}  // namespace host::sources
