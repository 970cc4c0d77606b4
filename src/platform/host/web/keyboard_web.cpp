// SPDX-License-Identifier: MIT
// The page's side of the BIOS keyboard (bios/keyboard_side.h): the page's keys,
// and the processor's idle point, where the program hands the page its event
// loop back.
//
// The program runs on the page's one thread. While its loop waits for a block,
// the key test lets the page run its tasks until shortly before the block is due
// (on a timer), then hands it back for one round of messages at a time until
// the card's event is due, and runs the events reached (the end of the transfer,
// whose interrupt sets the loop's flag). A loop that never waits (--fast) still
// yields every frame, so that the page never freezes.
#include <algorithm>
#include <cstdint>

#include "platform/host/base/clock.h"
#include "platform/host/bios/keyboard_side.h"
#include "platform/host/process/breaks.h"
#include "platform/host/web/page.h"
#include "platform/host/window/display.h"
#include "platform/host/window/window.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"

namespace host::keyboard::side {
namespace {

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

bool fast = false;
uint64_t yielded_at_us = 0;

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

// The processor halts: the page has its loop until shortly before the next
// watched event (the end of the block in flight), or for halt_us at most. The
// last stretch before the event is watched here, without yielding: a task of
// the page that starts then (a frame's paint) would hold the event up for as
// long as it runs, and the card would not record meanwhile.
void halt_until_watched() {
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

}  // namespace

void configure(const config& cfg) { fast = cfg.fast; }

void reset() {
  fast = false;
  timer_lateness_ms = timer_lateness_start_ms;
}

// The page's keys into the buffer: through the display while the screen is
// open (which serves the window too), straight from the page's queue before,
// at every look.
void collect_keys(bool due) {
  if (!due && display::screen_open()) return;
  int keys[window::key_queue_limit];
  const size_t n = display::screen_open() ? display::poll(keys) : window::take_keys(keys);
  for (size_t i = 0; i < n; ++i) push_key(keys[i]);
}

int typed_key(bool, bool take) { return buffered_key(take); }

void key_test_empty(bool waiting) {
  if (!waiting && clock::now_us() - yielded_at_us >= longest_run_us) hand_back(0);
}

void halt(uint64_t) {
  if (fast) {
    // Nothing but a key ends this wait.
    hand_back(halt_us / 1000.0);
    return;
  }
  halt_until_watched();
}

void wait(int ms) { hand_back(ms); }

// The page has no watch thread to stop a program that goes on after a
// Ctrl-Break: leaving the page ends it.
bool break_unanswered() { return false; }

}  // namespace host::keyboard::side
