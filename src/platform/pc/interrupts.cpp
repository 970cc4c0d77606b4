// SPDX-License-Identifier: MIT
#include "platform/pc/interrupts.h"

#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/pc/pic.h"

namespace pc::cpu {
namespace {

constexpr uint16_t flags_reserved = 0x0002;  // bit 1 of FLAGS always reads 1
constexpr uint16_t flags_if = 0x0200;

std::atomic<handler> vectors[256];

// cpu_mutex guards the processor's state below. It is never held while a handler
// runs, so a handler may raise, acknowledge and end interrupts freely.
std::mutex cpu_mutex;
std::condition_variable cpu_changed;  // a delivery ended, or wake()
bool interrupt_flag = true;           // the program's IF
bool delivering = false;              // some thread is running handlers
bool event = false;                   // delivered or woken since halt() last returned
std::atomic<uint64_t> delivered{0};

// The thread's own view while it runs a handler.
thread_local int handler_depth = 0;
thread_local bool handler_flag = false;

// Runs every deliverable interrupt, one after another, as the processor does
// between instructions. Entered and left with the lock held. Acknowledging under
// the lock closes the race with a request that arrives just as the loop ends: its
// service_interrupts() either sees `delivering` still set, and then this loop
// acknowledges it, or it finds the loop gone and delivers it itself.
void deliver(std::unique_lock<std::mutex>& lock) {
  delivering = true;
  int number = -1;
  while (interrupt_flag && (number = pic::acknowledge()) >= 0) {
    const handler h = vectors[number].load(std::memory_order_acquire);
    lock.unlock();
    const bool outer_flag = handler_flag;
    ++handler_depth;
    handler_flag = false;  // the processor clears IF when it takes an interrupt
    if (h) h();
    --handler_depth;
    handler_flag = outer_flag;
    lock.lock();
    delivered.fetch_add(1, std::memory_order_relaxed);
    event = true;
  }
  delivering = false;
  cpu_changed.notify_all();
}

}  // namespace

void cli() {
  if (handler_depth > 0) {
    handler_flag = false;
    return;
  }
  std::unique_lock lock(cpu_mutex);
  cpu_changed.wait(lock, [] { return !delivering; });
  interrupt_flag = false;
}

void sti() {
  if (handler_depth > 0) {
    handler_flag = true;
    return;
  }
  std::unique_lock lock(cpu_mutex);
  interrupt_flag = true;
  if (!delivering) deliver(lock);
}

bool interrupts_enabled() {
  if (handler_depth > 0) return handler_flag;
  std::lock_guard lock(cpu_mutex);
  return interrupt_flag;
}

uint16_t save_and_cli() {
  if (handler_depth > 0) {
    const bool was = handler_flag;
    handler_flag = false;
    return uint16_t(flags_reserved | (was ? flags_if : 0));
  }
  std::unique_lock lock(cpu_mutex);
  cpu_changed.wait(lock, [] { return !delivering; });
  const bool was = interrupt_flag;
  interrupt_flag = false;
  return uint16_t(flags_reserved | (was ? flags_if : 0));
}

void restore(uint16_t flags) {
  if (flags & flags_if)
    sti();
  else
    cli();
}

handler get_vector(uint8_t number) { return vectors[number].load(std::memory_order_acquire); }

void set_vector(uint8_t number, handler h) { vectors[number].store(h, std::memory_order_release); }

void service_interrupts() {
  // A handler's own EOI lands here: the loop that runs the handler looks again
  // once it has returned.
  if (handler_depth > 0) return;
  std::unique_lock lock(cpu_mutex);
  if (!interrupt_flag || delivering) return;
  deliver(lock);
}

bool halt(uint32_t max_us) {
  std::unique_lock lock(cpu_mutex);
  const bool ended = cpu_changed.wait_for(lock, std::chrono::microseconds(max_us), [] { return event; });
  event = false;
  return ended;
}

bool woken() {
  std::lock_guard lock(cpu_mutex);
  const bool was = event;
  event = false;
  return was;
}

void wake() {
  {
    std::lock_guard lock(cpu_mutex);
    event = true;
  }
  cpu_changed.notify_all();
}

uint64_t interrupts_delivered() { return delivered.load(std::memory_order_relaxed); }

void reset() {
  std::lock_guard lock(cpu_mutex);
  assert(!delivering);
  interrupt_flag = true;  // DOS starts a program with interrupts enabled
  event = false;
  delivered.store(0, std::memory_order_relaxed);
  for (auto& vector : vectors) vector.store(nullptr, std::memory_order_relaxed);
}

}  // namespace pc::cpu
