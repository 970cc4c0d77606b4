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

// How long before a watched event is due the idle processor stops halting and
// watches: a halted thread wakes some microseconds late (with the timer slack at
// its least, 10 us, rarely 25).
constexpr nanoseconds watch_before_ns = 30'000;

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
nanoseconds pacer_wakes_at = never;
bool replan = false;
bool stopping = false;
int pacing = 0;

enum class reach { due, watched_due, latest };

void note_watched() {
  nanoseconds earliest = never;
  for (const slot& s : slots)
    if (s.run && s.e.watched) earliest = std::min(earliest, s.e.due);
  earliest_watched.store(earliest, std::memory_order_relaxed);
}

// Runs slot i's event, on this thread, if it is reached by t; true if it ran.
// Entered and left with the lock held.
bool run_if_reached(size_t i, nanoseconds t, reach r, std::unique_lock<std::mutex>& lock) {
  slot& s = slots[i];
  if (s.running || !s.run) return false;
  if (r == reach::watched_due && !s.e.watched) return false;
  const nanoseconds at = r == reach::latest ? s.e.latest : s.e.due;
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

// The earliest `due` (or `latest`) among events nobody is running; never if none.
nanoseconds earliest(bool latest) {
  nanoseconds t = never;
  for (const slot& s : slots)
    if (s.run && !s.running) t = std::min(t, latest ? s.e.latest : s.e.due);
  return t;
}

// Without a wall clock the halt is the time moving on.
void idle_standing(uint32_t max_us) {
  if (cpu::woken()) return;
  nanoseconds until = standing.load(std::memory_order_relaxed) + nanoseconds(max_us) * 1000;
  {
    std::lock_guard lock(timeline_mutex);
    until = std::min(until, earliest(false));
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
  replan = stopping = false;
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
  if (e.latest < pacer_wakes_at) {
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

void idle(uint32_t max_us) {
  if (!wall.load(std::memory_order_acquire)) return idle_standing(max_us);
  const nanoseconds due = next_watched();
  if (due == never) return cpu::halt(max_us);
  const nanoseconds t = now();
  const nanoseconds left = due > t ? due - t : 0;
  if (left / 1000 > watch_before_ns / 1000) {
    const nanoseconds halt_us = left / 1000 - watch_before_ns / 1000;
    cpu::halt(uint32_t(std::min<nanoseconds>(halt_us, max_us)));
  } else if (left == 0) {
    run_reached(t, reach::watched_due);
  }
}

void pace() {
  std::unique_lock lock(timeline_mutex);
  if (!wall.load(std::memory_order_relaxed) || stopping) return;
  ++pacing;
  while (!stopping) {
    const nanoseconds t = now();
    bool ran = false;
    for (size_t i = 0; i < slot_count; ++i) ran = run_if_reached(i, t, reach::latest, lock) || ran;
    if (ran) continue;
    const nanoseconds wake = earliest(true);
    pacer_wakes_at = wake;
    replan = false;
    const auto woken = [] { return stopping || replan; };
    if (wake == never)
      timeline_changed.wait(lock, woken);
    else
      timeline_changed.wait_for(lock, std::chrono::nanoseconds(wake - t), woken);
    pacer_wakes_at = never;
  }
  --pacing;
  timeline_changed.notify_all();  // stop_real_time() waits for this
}

}  // namespace pc::machine
