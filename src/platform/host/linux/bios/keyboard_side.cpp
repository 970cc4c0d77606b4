// SPDX-License-Identifier: MIT
// Linux's side of the BIOS keyboard (bios/keyboard_side.h): keys from the SDL
// window while the screen is open, from the terminal or standard input before
// it opens and after it closes; an idle key test halts the processor, and a key
// read sleeps on the terminal or the break pipe.
#include "platform/host/bios/keyboard_side.h"

#include <poll.h>

#include <algorithm>
#include <cstdint>

#include "platform/host/base/bios_keys.h"
#include "platform/host/base/clock.h"
#include "platform/host/linux/process/card_thread.h"
#include "platform/host/linux/process/stall_report.h"
#include "platform/host/process/breaks.h"
#include "platform/host/process/signals.h"
#include "platform/host/process/terminal.h"
#include "platform/host/window/display.h"
#include "platform/host/window/window.h"
#include "platform/pc/machine.h"

namespace host::keyboard::side {

namespace {

// A halt ends at an interrupt, and at once for a key typed into the window, a
// Ctrl-Break and a failure, which wake the processor. While a device has an event
// posted, its work ends with an interrupt: the halt lasts until then, but no
// longer than a PC's timer tick (18.2 a second), whose interrupt ends the halt
// of a real one, nor past what the key test must look at by a time of its own
// (a script's timed key, a change of the screen held back for the next frame).
// Each wake-up costs the host some microseconds: 4 ms halts took 1% of a
// processor between the blocks of the default length.
constexpr uint32_t timer_tick_us = 54925;
// At most this long at a time where nothing need interrupt: a program that
// waits for the clock or for a card that does not interrupt, the keys of the
// terminal (which nothing signals), a Ctrl-Break after the first.
constexpr uint32_t halt_us = 4000;

// Where a key read waits on the terminal: before the screen opens and after it
// closes, once no script plays (headless, the end of the script ends the program).
bool keys_from_terminal() {
  return typed_keys_count() && !(configured() && display::screen_open());
}

// How long an idle key test may halt (above), with the script's pause that its
// look found.
uint32_t halt_limit_us(uint64_t hold_until_ms) {
  if (pc::machine::next_due() == pc::machine::never || keys_from_terminal() ||
      signals::break_seen())
    return halt_us;
  uint64_t limit = std::min<uint64_t>(timer_tick_us, display::next_frame_in_us());
  if (hold_until_ms) {
    const uint64_t now = clock::now_us(), until = hold_until_ms * 1000;
    limit = std::min(limit, until > now ? until - now : 0);
  }
  return uint32_t(limit);
}

}  // namespace

void configure(const config& cfg) {
  // The loop's thread halts until shortly before a block is due, and must wake
  // then, whatever else the host runs.
  if (!cfg.fast) card_thread::keep_punctual();
}

void reset() {
  signals::reset();
  stall_report::reset();
}

// The window is served, and the keys typed into it go into the buffer.
void collect_keys(bool due) {
  if (!due) return;
  int keys[window::key_queue_limit];
  const size_t n = display::poll(keys);
  for (size_t i = 0; i < n; ++i) push_key(keys[i]);
}

int typed_key(bool reading, bool take) {
  if (configured() && display::screen_open()) return display::windowed() ? buffered_key(take) : no_key;
  const int buffered = buffered_key(take);
  if (buffered != no_key) return buffered;
  const int key = terminal::read_key(0, -1);
  if (key == terminal::end_of_input) return reading ? bios::esc : no_key;
  if (key == terminal::no_key) return no_key;
  if (!take) push_key(key);
  return key;
}

void key_test_empty(bool waiting) {
  if (configured()) stall_report::waiting(waiting);
}

// The machine halts until its next event (the end of the block in flight, which
// it watches for and ends on time), an interrupt or a wake, or the limit. With
// --fast a block completes inside the write that starts it: a loop that waits
// waits for something that only a key, or nothing, ends.
void halt(uint64_t hold_until_ms) { pc::machine::idle(halt_limit_us(hold_until_ms)); }

// Waits a little for something that can make a key: the window, the terminal,
// a pause running out, or a Ctrl-Break.
void wait(int ms) {
  if (keys_from_terminal()) {
    const int key = terminal::read_key(ms, breaks::fd());
    if (key >= 0) push_key(key);
  } else {
    pollfd fd = {breaks::fd(), POLLIN, 0};
    poll(&fd, 1, ms);
  }
  breaks::drain();
}

bool break_unanswered() { return signals::break_overdue(); }

}  // namespace host::keyboard::side
