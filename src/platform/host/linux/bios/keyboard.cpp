// SPDX-License-Identifier: MIT
#include "platform/host/bios/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/api/dos.h"
#include "platform/host/base/bios_keys.h"
#include "platform/host/base/clock.h"
#include "platform/host/base/stats.h"
#include "platform/host/process/breaks.h"
#include "platform/host/linux/process/card_thread.h"
#include "platform/host/process/failure.h"
#include "platform/host/process/signals.h"
#include "platform/host/linux/process/stall_report.h"
#include "platform/host/process/terminal.h"
#include "platform/host/session/key_record.h"
#include "platform/host/window/display.h"
#include "platform/host/window/window.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"

namespace host::keyboard {

namespace {

constexpr int no_key = -1;
constexpr int buffer_size = 16;  // the BIOS buffer: 16 words, one always free
// A key read sleeps this long between looks while nothing can arrive by itself.
constexpr int wait_slice_ms = 10;
// A key test that finds nothing this many times in a row, with no block taken and
// no interrupt in between, lets the processor halt until the next interrupt.
constexpr int idle_tests_before_halt = 8;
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

config cfg;
bool configured = false;

int buffer[buffer_size];
int buffer_head = 0, buffer_tail = 0;
int pending_scan = -1;  // the scan code that follows a 0 already returned by getch

int (*handler)() = nullptr;
bool handler_running = false;
// A Ctrl-Break has asked the program to end: from then on a key test or read that
// finds no key gets Esc, so that no prompt, message or wait for a block holds the
// end up (the keys that are there still come first).
bool ending = false;
bool script_used_up = false;
bool final_break_done = false;
uint64_t hold_until_ms = 0;  // a wall-time pause of the script holds keys back until then

uint64_t last_activity = 0;
int idle_tests = 0;

bool buffer_empty() { return buffer_head == buffer_tail; }

// The window is served, and the keys typed into it go into the buffer.
void poll_display() {
  int keys[window::key_queue_limit];
  const size_t n = display::poll(keys);
  for (size_t i = 0; i < n; ++i) push_key(keys[i]);
}
bool run_pending_break();  // below, with service_break

int buffer_take(bool take) {
  if (buffer_empty()) return no_key;
  const int key = buffer[buffer_head];
  if (take) buffer_head = (buffer_head + 1) % buffer_size;
  return key;
}

// A Ctrl-Break that the program did not answer by ending (the loop waits for a
// block that never comes): the program is shut down from here, as after a
// handler that returns 0.
void stop_if_break_unanswered() {
  if (!signals::break_overdue()) return;
  std::fprintf(stderr, "vuly: Ctrl-Break was not answered; stopped\n");
  dos::exit(1);
}

void run_handler() {
  key_record::break_ran(stats::blocks(), clock::now_us());
  handler_running = true;
  const int go_on = handler ? handler() : 0;
  handler_running = false;
  if (!go_on) dos::exit(1);
  ending = true;
}

bool script_playing() { return key_script::installed() && !script_used_up; }

// Where a key read waits on the terminal: before the screen opens and after it
// closes, once no script plays (headless, the end of the script ends the program).
bool keys_from_terminal() {
  return !script_playing() && !(configured && display::screen_open()) &&
         !(script_used_up && cfg.headless);
}

// The key the keyboard holds now, taken out if `take`; no_key if none. A read
// (`reading`) ends a block pause of the script and learns of the end of input.
// Runs the Ctrl-Break handler for a Break token; *broke tells the caller.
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
  if (configured && display::screen_open()) return display::windowed() ? buffer_take(take) : no_key;

  if (!buffer_empty()) return buffer_take(take);
  const int key = terminal::read_key(0, -1);
  if (key == terminal::end_of_input) return reading ? bios::esc : no_key;
  if (key == terminal::no_key) return no_key;
  if (!take) push_key(key);
  return key;
}

int deliver(int key) {
  idle_tests = 0;
  if (bios::is_extended(key)) {
    pending_scan = bios::scan_of(key);
    return 0;
  }
  return key;
}

// True when no block was taken and no interrupt delivered since the previous key
// test: the loop is waiting.
bool nothing_happened() {
  const uint64_t activity = stats::blocks() + pc::cpu::interrupts_delivered();
  const bool same = activity == last_activity;
  last_activity = activity;
  return same;
}

// How long an idle key test may halt (above), with the script's pause that its
// look found.
uint32_t halt_limit_us() {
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

// An idle busy-wait stays off the host's processor without delaying a block: the
// halt ends at the next interrupt, and the wait's next test finds its work.
void note_idle_test(bool waiting) {
  if (configured) stall_report::waiting(waiting);
  if (!waiting) {
    idle_tests = 0;
    return;
  }
  if (!configured || ++idle_tests < idle_tests_before_halt) return;
  // The machine halts until its next event (the end of the block in flight, which
  // it watches for and ends on time), an interrupt or a wake, or the limit. With
  // --fast a block completes inside the write that starts it: a loop that waits
  // waits for something that only a key, or nothing, ends.
  pc::machine::idle(halt_limit_us());
}

// Waits a little for something that can make a key: the window, the terminal,
// a pause running out, or a Ctrl-Break.
void wait_for_something() {
  int ms = wait_slice_ms;
  if (hold_until_ms) {
    const uint64_t now = clock::now_ms();
    ms = hold_until_ms > now ? int(std::min<uint64_t>(hold_until_ms - now, wait_slice_ms)) : 0;
  }
  if (keys_from_terminal()) {
    const int key = terminal::read_key(ms, breaks::fd());
    if (key >= 0) push_key(key);
  } else {
    pollfd fd = {breaks::fd(), POLLIN, 0};
    poll(&fd, 1, ms);
  }
  breaks::drain();
}

}  // namespace

void configure(const config& c) {
  cfg = c;
  configured = true;
  // The loop's thread halts until shortly before a block is due, and must wake
  // then, whatever else the host runs.
  if (!cfg.fast) card_thread::keep_punctual();
  script_used_up = final_break_done = ending = false;
  if (cfg.have_script)
    key_script::install(cfg.script, stats::blocks(), clock::now_ms());
  else
    key_script::reset();
}

int kbhit() {
  const bool waiting = nothing_happened();
  // The window is served in the loop's waits, so that a redraw does not hold up a
  // block that is ready; a loop that never waits (--fast) is served all the same.
  if (waiting || display::overdue()) poll_display();
  // While keys are recorded, something new reaches the test only where a replay
  // of the record shows it.
  const bool recording = key_record::active();
  const bool may_show = !recording || key_record::may_show(stats::blocks(), clock::now_us());
  if (may_show) run_pending_break();
  stop_if_break_unanswered();
  if (pending_scan >= 0) return 1;
  bool broke = false;
  const bool key_waiting = may_show && (look(false, false, &broke) != no_key || ending);
  if (recording) key_record::test_answered(key_waiting, clock::now_us());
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
    poll_display();
    // Ctrl-Break ends the wait with the word the BIOS stores for it, 0000h, once
    // the handler has let the program go on: a key read never outlives it.
    // The key that was next stays next: the break word comes before it.
    if (run_pending_break()) return deliver(bios::ctrl_break_word);
    stop_if_break_unanswered();
    bool broke = false;
    const int key = look(true, true, &broke);
    if (broke) return deliver(bios::ctrl_break_word);
    if (key != no_key) {
      key_record::key_taken(key, stats::blocks(), clock::now_us());
      return deliver(key);
    }
    if (ending) return deliver(bios::esc);  // not recorded: a replay's Ctrl-Break gives it too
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
  end_if_failed();  // a source or window that failed ends the program here
  // A plain load first: the key test runs in the loop's busy-wait.
  if (handler_running || !breaks::pending()) return false;
  if (!breaks::take()) return false;
  breaks::drain();
  run_handler();
  return true;
}
}  // namespace

// A Ctrl-Break noted during console output waits, while keys are recorded, for
// the next key test or read, where a replay of the record runs it.
bool service_break() {
  end_if_failed();
  return !key_record::active() && run_pending_break();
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
  key_script::reset();
  breaks::reset();
  signals::reset();
  stall_report::reset();
}

}  // namespace host::keyboard
