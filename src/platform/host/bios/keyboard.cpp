// SPDX-License-Identifier: MIT
#include "platform/host/bios/keyboard.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/api/dos.h"
#include "platform/host/base/bios_keys.h"
#include "platform/host/base/clock.h"
#include "platform/host/base/stats.h"
#include "platform/host/bios/keyboard_side.h"
#include "platform/host/process/breaks.h"
#include "platform/host/process/failure.h"
#include "platform/host/session/key_record.h"
#include "platform/host/session/key_script.h"
#include "platform/host/window/display.h"
#include "platform/pc/interrupts.h"

namespace host::keyboard {

namespace {

constexpr int buffer_size = 16;  // the BIOS buffer: 16 words, one always free
// A key read waits this long at a time while nothing can arrive by itself.
constexpr int wait_slice_ms = 10;
// A key test that finds nothing this many times in a row, with no block taken and
// no interrupt in between, lets the processor halt until the next interrupt.
constexpr int idle_tests_before_halt = 8;

config cfg;
bool is_configured = false;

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

bool run_pending_break();  // below, with service_break

// A Ctrl-Break that the program did not answer by ending (the loop waits for a
// block that never comes): the program is shut down from here, as after a
// handler that returns 0.
void stop_if_break_unanswered() {
  if (!side::break_unanswered()) return;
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
  return side::typed_key(reading, take);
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

// An idle busy-wait stays off the host's processor without delaying a block: the
// halt ends at the next interrupt, and the wait's next test finds its work.
void note_idle_test(bool waiting) {
  side::key_test_empty(waiting);
  if (!waiting) {
    idle_tests = 0;
    return;
  }
  if (!is_configured || ++idle_tests < idle_tests_before_halt) return;
  side::halt(hold_until_ms);
}

// A key read waits a slice at a time, and no longer than a pause of the script.
void wait_for_something() {
  int ms = wait_slice_ms;
  if (hold_until_ms) {
    const uint64_t now = clock::now_ms();
    ms = hold_until_ms > now ? int(std::min<uint64_t>(hold_until_ms - now, wait_slice_ms)) : 0;
  }
  side::wait(ms);
}

}  // namespace

bool configured() { return is_configured; }

bool typed_keys_count() { return !script_playing() && !(script_used_up && cfg.headless); }

int buffered_key(bool take) {
  if (buffer_head == buffer_tail) return no_key;
  const int key = buffer[buffer_head];
  if (take) buffer_head = (buffer_head + 1) % buffer_size;
  return key;
}

void configure(const config& c) {
  cfg = c;
  is_configured = true;
  side::configure(cfg);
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
  side::collect_keys(waiting || display::overdue());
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
    side::collect_keys(true);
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
  is_configured = false;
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
  side::reset();
}

}  // namespace host::keyboard
