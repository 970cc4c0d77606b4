// SPDX-License-Identifier: MIT
#include "platform/pc/machine.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "platform/pc/dma_chip.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/io.h"
#include "platform/pc/memory.h"
#include "platform/pc/pic.h"
#include "platform/pc/vga.h"

namespace pc::machine {
namespace {

// The margin follows a quantile of the halts' lateness: a step up for a halt
// that woke past it, a step down for one in this many minus one that did not,
// which settles where one halt in this many wakes past it. Every microsecond of
// margin is spent watching, at each halt that wakes early: with one in four, a
// block of 100 us wakes some microseconds late on average, and watching costs a
// tenth of a processor. Each step is an eighth of the margin, so the margin
// settles as quickly at 5 us as at 500.
constexpr int late_one_in = 4;
constexpr nanoseconds margin_step_divisor = 8;

// Only the processor's thread halts and learns; tests read it on that thread.
nanoseconds margin = watch_margin_start;
// The watched event (by its due time) towards which the processor last halted,
// and the one for which the margin alone last kept it from halting.
nanoseconds halted_towards = never;
nanoseconds margin_kept_awake_for = never;

// ---- The time ----
std::atomic<nanoseconds (*)()> wall{nullptr};
std::atomic<nanoseconds> wall_origin{0};  // the wall clock's reading at machine time 0
std::atomic<nanoseconds> standing{0};     // the time while no wall clock drives it

// ---- The timeline ----
struct slot {
  event e;
  void (*run)() = nullptr;
  uint64_t serial = 0;  // changes with every schedule and cancel
  bool running = false;
};
constexpr size_t slot_count = size_t(device::count);

// Guards the slots and pacing's state. Never held while an event runs: the event
// raises interrupts, whose handlers post the next one.
std::mutex timeline_mutex;
std::condition_variable timeline_changed;  // for pace(): an earlier latest time, or stop
slot slots[slot_count];
// Read lock-free by every idle test; written under the lock.
std::atomic<nanoseconds> earliest_watched{never};
std::atomic<nanoseconds> earliest_posted{never};
nanoseconds pacer_wakes_at = never;
nanoseconds slack = 0;  // pacing's, under the lock
bool replan = false;
bool stopping = false;
int pacing = 0;

enum class reach { due, watched_due, latest };

void note_watched() {
  nanoseconds earliest = never, any = never;
  for (const slot& s : slots) {
    if (!s.run) continue;
    any = std::min(any, s.e.due);
    if (s.e.watched) earliest = std::min(earliest, s.e.due);
  }
  earliest_watched.store(earliest, std::memory_order_relaxed);
  earliest_posted.store(any, std::memory_order_relaxed);
}

// When the pacing thread looks for an event: a watched one after the slack.
nanoseconds paced_at(const event& e) {
  if (!e.watched || e.latest == never) return e.latest;
  return e.latest > never - slack ? never : e.latest + slack;
}

// Runs slot i's event, on this thread, if it is reached by t; true if it ran.
// Entered and left with the lock held.
bool run_if_reached(size_t i, nanoseconds t, reach r, std::unique_lock<std::mutex>& lock) {
  slot& s = slots[i];
  if (s.running || !s.run) return false;
  if (r == reach::watched_due && !s.e.watched) return false;
  const nanoseconds at = r == reach::latest ? paced_at(s.e) : s.e.due;
  if (at == never || at > t) return false;
  const uint64_t serial = s.serial;
  void (*const run)() = s.run;
  s.running = true;
  lock.unlock();
  run();
  lock.lock();
  s.running = false;
  if (s.serial == serial) {  // the event posted nothing after itself
    s = slot{event{}, nullptr, s.serial, false};
    note_watched();
  }
  return true;
}

void run_reached(nanoseconds t, reach r) {
  std::unique_lock lock(timeline_mutex);
  for (size_t i = 0; i < slot_count; ++i) run_if_reached(i, t, r, lock);
}

// The earliest `due` among events nobody is running; never if none.
nanoseconds earliest_due() {
  nanoseconds t = never;
  for (const slot& s : slots)
    if (s.run && !s.running) t = std::min(t, s.e.due);
  return t;
}

// When the pacing thread must look next, and for which watched event, if any.
struct pacer_plan {
  nanoseconds at = never;
  size_t watched_slot = slot_count;
  uint64_t serial = 0;
};
pacer_plan next_pacer_look() {
  pacer_plan p;
  for (size_t i = 0; i < slot_count; ++i) {
    const slot& s = slots[i];
    if (!s.run || s.running) continue;
    const nanoseconds at = paced_at(s.e);
    if (at < p.at) p = pacer_plan{at, s.e.watched ? i : slot_count, s.serial};
  }
  return p;
}

// The watched event the pacing thread slept for is gone: somebody ran it (or its
// device put another in its place) before the pacing thread's look.
bool gone_before_look(const pacer_plan& p) {
  if (p.watched_slot == slot_count) return false;
  const slot& s = slots[p.watched_slot];
  return !s.run || s.serial != p.serial;
}

// Without a wall clock the halt is the time moving on.
void idle_standing(uint32_t max_us) {
  if (cpu::woken()) return;
  nanoseconds until = standing.load(std::memory_order_relaxed) + nanoseconds(max_us) * 1000;
  {
    std::lock_guard lock(timeline_mutex);
    until = std::min(until, earliest_due());
  }
  advance_to(until);
  cpu::woken();  // what came during the halt ended it
}

}  // namespace

void power_on() {
  io::reset();
  memory::reset();
  cpu::reset();
  pic::reset();
  dma_chip::reset();
  vga::reset();

  pic::init();
  dma_chip::init();
  vga::init();

  std::lock_guard lock(timeline_mutex);
  assert(pacing == 0);
  wall.store(nullptr, std::memory_order_relaxed);
  standing.store(0, std::memory_order_relaxed);
  for (slot& s : slots) s = slot{};
  note_watched();
  pacer_wakes_at = never;
  slack = 0;
  replan = stopping = false;
  margin = watch_margin_start;
  halted_towards = margin_kept_awake_for = never;
}

nanoseconds now() {
  nanoseconds (*const clock)() = wall.load(std::memory_order_acquire);
  if (clock) return clock() - wall_origin.load(std::memory_order_relaxed);
  return standing.load(std::memory_order_relaxed);
}

void drive_in_real_time(nanoseconds (*wall_clock)()) {
  std::lock_guard lock(timeline_mutex);
  wall_origin.store(wall_clock() - now(), std::memory_order_relaxed);
  wall.store(wall_clock, std::memory_order_release);
  stopping = false;
}

void stop_real_time() {
  std::unique_lock lock(timeline_mutex);
  stopping = true;
  timeline_changed.notify_all();
  timeline_changed.wait(lock, [] { return pacing == 0; });
  if (!wall.load(std::memory_order_relaxed)) return;
  standing.store(now(), std::memory_order_relaxed);
  wall.store(nullptr, std::memory_order_release);
}

void advance_to(nanoseconds t) {
  if (wall.load(std::memory_order_acquire)) return run_due();
  std::unique_lock lock(timeline_mutex);
  for (;;) {
    // The earliest event reached first, at its own time: a device that looks at
    // the clock in its event finds the time it asked for.
    size_t next = slot_count;
    for (size_t i = 0; i < slot_count; ++i)
      if (slots[i].run && !slots[i].running && slots[i].e.due <= t &&
          (next == slot_count || slots[i].e.due < slots[next].e.due))
        next = i;
    if (next == slot_count) break;
    standing.store(std::max(standing.load(std::memory_order_relaxed), slots[next].e.due),
                   std::memory_order_relaxed);
    run_if_reached(next, slots[next].e.due, reach::due, lock);
  }
  standing.store(std::max(standing.load(std::memory_order_relaxed), t), std::memory_order_relaxed);
}

void run_due() { run_reached(now(), reach::due); }

void schedule(device d, const event& e, void (*run)()) {
  std::lock_guard lock(timeline_mutex);
  slot& s = slots[size_t(d)];
  s.e = e;
  s.run = run;
  ++s.serial;
  note_watched();
  // A pacing thread asleep until a later time must wake for this one; one that
  // wakes earlier finds it then.
  if (paced_at(e) < pacer_wakes_at) {
    replan = true;
    timeline_changed.notify_all();
  }
}

void cancel(device d) {
  std::lock_guard lock(timeline_mutex);
  slot& s = slots[size_t(d)];
  s.e = event{};
  s.run = nullptr;
  ++s.serial;
  note_watched();
}

nanoseconds next_watched() { return earliest_watched.load(std::memory_order_relaxed); }

nanoseconds next_due() { return earliest_posted.load(std::memory_order_relaxed); }

void idle(uint32_t max_us) {
  if (!wall.load(std::memory_order_acquire)) return idle_standing(max_us);
  const nanoseconds due = next_watched();
  if (due == never) {
    cpu::halt(max_us);
    return;
  }
  const nanoseconds t = now();
  const nanoseconds left = due > t ? due - t : 0;
  const nanoseconds halt_us = left > margin ? (left - margin) / 1000 : 0;
  if (halt_us > 0) {
    const bool ran_out_early = halt_us > nanoseconds(max_us);
    const bool ended = cpu::halt(uint32_t(ran_out_early ? max_us : halt_us));
    if (!ended) halted_towards = due;
    // Only a halt that ran to the watch point tells how late that one wakes.
    if (!ended && !ran_out_early) note_wake_lateness(now() - t - halt_us * 1000);
  } else if (left == 0) {
    // Reached without a halt that the least margin would have allowed: no halt
    // could say how late it wakes, and so none could bring the margin down.
    if (margin_kept_awake_for == due && halted_towards != due) note_wake_lateness(0);
    run_reached(t, reach::watched_due);
  } else if (left - watch_margin_least >= 1000) {
    margin_kept_awake_for = due;
  }
}

nanoseconds watch_margin() { return margin; }

void note_wake_lateness(nanoseconds late) {
  // At least a nanosecond down, however small the margin.
  const nanoseconds step = std::max<nanoseconds>(margin / margin_step_divisor, late_one_in - 1);
  margin = late > margin ? margin + step : margin - step / (late_one_in - 1);
  margin = std::clamp(margin, watch_margin_least, watch_margin_most);
}

void pace() {
  std::unique_lock lock(timeline_mutex);
  if (!wall.load(std::memory_order_relaxed) || stopping) return;
  ++pacing;
  pacer_plan slept_for;  // what the last sleep that ran out was for
  while (!stopping) {
    const nanoseconds t = now();
    // Somebody ran the watched event before this look: the next may come later.
    const bool gone = gone_before_look(slept_for);
    slept_for = pacer_plan{};
    bool ran = false, ran_watched = false;
    for (size_t i = 0; i < slot_count; ++i) {
      const bool watched = slots[i].e.watched;
      if (!run_if_reached(i, t, reach::latest, lock)) continue;
      ran = true;
      ran_watched = ran_watched || watched;
    }
    // Nobody watches for the events: the pacing thread keeps their time again.
    if (ran_watched) slack = 0;
    if (ran) continue;
    if (gone)
      slack = std::min(pacing_slack_most, std::max(2 * slack, pacing_slack_most / 8));
    const pacer_plan plan = next_pacer_look();
    pacer_wakes_at = plan.at;
    replan = false;
    const auto woken = [] { return stopping || replan; };
    bool ran_out = false;
    if (plan.at == never)
      timeline_changed.wait(lock, woken);
    else
      ran_out = !timeline_changed.wait_for(lock, std::chrono::nanoseconds(plan.at - t), woken);
    slept_for = ran_out ? plan : pacer_plan{};
    pacer_wakes_at = never;
  }
  --pacing;
  timeline_changed.notify_all();  // stop_real_time() waits for this
}

nanoseconds pacing_slack() {
  std::lock_guard lock(timeline_mutex);
  return slack;
}

nanoseconds pacing_wakes_at() {
  std::lock_guard lock(timeline_mutex);
  return pacer_wakes_at;
}

}  // namespace pc::machine
