// SPDX-License-Identifier: MIT
// The BIOS keyboard in the page (bios/keyboard.h): the key script, the page's
// keys and Ctrl-Break, as on Linux; and the processor's idle point, where the
// program hands the page its event loop back.
//
// The program runs on the page's one thread. While its loop waits for a block,
// the key test lets the page run its tasks until shortly before the block is due
// (on a timer), then hands it back for one round of messages at a time until
// the card's event is due, and runs the events reached (the end of the transfer,
// whose interrupt sets the loop's flag). A loop that never waits (--fast) still
// yields every frame, so that the page never freezes.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/api/dos.h"
#include "platform/host/base/bios_keys.h"
#include "platform/host/base/clock.h"
#include "platform/host/base/stats.h"
#include "platform/host/bios/keyboard.h"
#include "platform/host/process/breaks.h"
#include "platform/host/process/failure.h"
#include "platform/host/session/key_script.h"
#include "platform/host/web/page.h"
#include "platform/host/window/display.h"
#include "platform/host/window/window.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"

namespace host::keyboard {
namespace {

constexpr int no_key = -1;
constexpr int buffer_size = 16;  // the BIOS buffer: 16 words, one always free
constexpr int idle_tests_before_halt = 8;
// The longest halt: what nothing else ends (a script's timed key) is looked at
// within it.
constexpr uint32_t halt_us = 4000;
// A timer of the page fires late, by a fraction of a millisecond on an idle
// machine and by more on a busy one: it is set for the wait less how late the
// timers have fired (learned as they fire: up at once, down slowly), and the
// rest is waited in rounds of messages, which come back within tens of
// microseconds. The estimate follows the lateness that about one timer in five
// exceeds: a wait that a paint held up moves it a quarter of the way, one on
// time a sixteenth back.
constexpr double timer_lateness_start_ms = 1.5;
constexpr double timer_lateness_least_ms = 0.25;
constexpr double timer_lateness_most_ms = 4;
double timer_lateness_ms = timer_lateness_start_ms;
// How long before a watched event the key test stops yielding and watches.
constexpr pc::machine::nanoseconds watch_ns = 700'000;
// A loop that never waits still hands the page its loop back this often, so that
// its frames are painted and its keys come in.
constexpr uint64_t longest_run_us = 16000;
// A key read waits this long at a time for something that makes a key.
constexpr double wait_slice_ms = 10;

config cfg;
bool configured = false;

int buffer[buffer_size];
int buffer_head = 0, buffer_tail = 0;
int pending_scan = -1;

int (*handler)() = nullptr;
bool handler_running = false;
bool ending = false;
bool script_used_up = false;
bool final_break_done = false;
uint64_t hold_until_ms = 0;

uint64_t last_activity = 0;
int idle_tests = 0;
uint64_t yielded_at_us = 0;

bool buffer_empty() { return buffer_head == buffer_tail; }

// The page's keys into the buffer: through the display while the screen is
// open (which serves the window too), straight from the page's queue before.
void poll_keys() {
  int keys[window::key_queue_limit];
  const size_t n = display::screen_open() ? display::poll(keys) : window::take_keys(keys);
  for (size_t i = 0; i < n; ++i) push_key(keys[i]);
}

// The page runs its tasks for ms (0: one round of messages); then the machine's
// events that came due meanwhile run here.
void hand_back(double ms) {
  const uint64_t from_us = clock::now_us();
  web::wait(ms);
  yielded_at_us = clock::now_us();
  if (ms > 0) {
    const double late = double(yielded_at_us - from_us) / 1000 - ms;
    timer_lateness_ms += (late - timer_lateness_ms) / (late > timer_lateness_ms ? 4 : 16);
    timer_lateness_ms = std::clamp(timer_lateness_ms, timer_lateness_least_ms, timer_lateness_most_ms);
  }
  breaks::drain();
  pc::machine::run_due();
}

bool run_pending_break();

int buffer_take(bool take) {
  if (buffer_empty()) return no_key;
  const int key = buffer[buffer_head];
  if (take) buffer_head = (buffer_head + 1) % buffer_size;
  return key;
}

void run_handler() {
  handler_running = true;
  const int go_on = handler ? handler() : 0;
  handler_running = false;
  if (!go_on) dos::exit(1);
  ending = true;
}

bool script_playing() { return key_script::installed() && !script_used_up; }

int look(bool reading, bool take, bool* broke) {
  hold_until_ms = 0;
  while (script_playing()) {
    const key_script::offer o = key_script::next(reading, stats::blocks(), clock::now_ms());
    switch (o.kind) {
      case key_script::offered::key:
        if (take) key_script::take(stats::blocks(), clock::now_ms());
        return o.key;
      case key_script::offered::hold:
        hold_until_ms = o.until_ms;
        return no_key;
      case key_script::offered::ctrl_break:
        run_handler();
        *broke = true;
        if (reading) return no_key;
        break;
      case key_script::offered::used_up:
        script_used_up = true;
        break;
    }
  }
  if (script_used_up && cfg.headless) {
    if (!final_break_done) {
      final_break_done = true;
      run_handler();
    }
    return bios::esc;
  }
  return buffer_take(take);
}

int deliver(int key) {
  idle_tests = 0;
  if (bios::is_extended(key)) {
    pending_scan = bios::scan_of(key);
    return 0;
  }
  return key;
}

bool nothing_happened() {
  const uint64_t activity = stats::blocks() + pc::cpu::interrupts_delivered();
  const bool same = activity == last_activity;
  last_activity = activity;
  return same;
}

// The processor halts: the page has its loop until shortly before the next
// watched event (the end of the block in flight), or for halt_us at most. The
// last stretch before the event is watched here, without yielding: a task of
// the page that starts then (a frame's paint) would hold the event up for as
// long as it runs, and the card would not record meanwhile.
void halt() {
  if (pc::cpu::woken()) return;  // an interrupt came since the last look
  const pc::machine::nanoseconds due = pc::machine::next_watched();
  if (due == pc::machine::never) {
    hand_back(halt_us / 1000.0);
    return;
  }
  const pc::machine::nanoseconds left = due - pc::machine::now();
  if (left <= watch_ns) {
    while (pc::machine::now() < due) {
    }
    pc::machine::run_due();
    return;
  }
  // Nothing but the event (and a key, which waits a block at most) ends this
  // halt: it lasts until the watch, on a timer while that is far enough off.
  const double ms = double(left - watch_ns) / 1e6;
  hand_back(ms > 2 * timer_lateness_ms + 1 ? ms - timer_lateness_ms : 0);
}

void note_idle_test(bool waiting) {
  if (!waiting) {
    idle_tests = 0;
    if (clock::now_us() - yielded_at_us >= longest_run_us) hand_back(0);
    return;
  }
  if (!configured || ++idle_tests < idle_tests_before_halt) return;
  if (cfg.fast) {
    // Nothing but a key ends this wait.
    hand_back(halt_us / 1000.0);
    return;
  }
  halt();
}

void wait_for_something() {
  double ms = wait_slice_ms;
  if (hold_until_ms) {
    const uint64_t now = clock::now_ms();
    ms = hold_until_ms > now ? double(std::min<uint64_t>(hold_until_ms - now, uint64_t(wait_slice_ms))) : 0;
  }
  hand_back(ms);
}

}  // namespace

void configure(const config& c) {
  cfg = c;
  configured = true;
  script_used_up = final_break_done = ending = false;
  if (cfg.have_script)
    key_script::install(cfg.script, stats::blocks(), clock::now_ms());
  else
    key_script::reset();
}

int kbhit() {
  const bool waiting = nothing_happened();
  if (waiting || display::overdue() || !display::screen_open()) poll_keys();
  run_pending_break();
  if (pending_scan >= 0) return 1;
  bool broke = false;
  const bool key_waiting = look(false, false, &broke) != no_key || ending;
  if (key_waiting) {
    idle_tests = 0;
    return 1;
  }
  note_idle_test(waiting);
  return 0;
}

int getch() {
  if (pending_scan >= 0) {
    const int scan = pending_scan;
    pending_scan = -1;
    return scan;
  }
  for (;;) {
    poll_keys();
    if (run_pending_break()) return deliver(bios::ctrl_break_word);
    bool broke = false;
    const int key = look(true, true, &broke);
    if (broke) return deliver(bios::ctrl_break_word);
    if (key != no_key) return deliver(key);
    if (ending) return deliver(bios::esc);
    wait_for_something();
  }
}

void push_key(int key) {
  const int next = (buffer_tail + 1) % buffer_size;
  if (next == buffer_head) return;
  buffer[buffer_tail] = key;
  buffer_tail = next;
}

void set_break_handler(int (*h)()) { handler = h; }

void end_if_failed() {
  if (failure::pending()) dos::exit(failure::exit_code());
}

namespace {
bool run_pending_break() {
  end_if_failed();
  if (handler_running || !breaks::pending()) return false;
  if (!breaks::take()) return false;
  breaks::drain();
  run_handler();
  return true;
}
}  // namespace

bool service_break() {
  end_if_failed();
  return run_pending_break();
}

void reset() {
  cfg = config{};
  configured = false;
  buffer_head = buffer_tail = 0;
  pending_scan = -1;
  handler = nullptr;
  handler_running = false;
  script_used_up = final_break_done = ending = false;
  hold_until_ms = 0;
  last_activity = 0;
  idle_tests = 0;
  timer_lateness_ms = timer_lateness_start_ms;
  key_script::reset();
  breaks::reset();
}

}  // namespace host::keyboard
