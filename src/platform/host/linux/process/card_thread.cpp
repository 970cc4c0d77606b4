// SPDX-License-Identifier: MIT
#include "platform/host/linux/process/card_thread.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "platform/pc/machine.h"
#include "platform/pc/sound_card.h"

namespace host::card_thread {
namespace {

std::thread thread;

pc::machine::nanoseconds wall_clock() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The default timer slack of 50 µs alone would make every short block late; and
// a thread that wakes on a processor busy with other work waits out that work's
// time slice (milliseconds) unless it asks for a short slice of its own, which
// lets it run first (a kernel without per-thread slices ignores the request).
void keep_punctual() {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  // A C library without the call's number (emscripten's, for the unit tests
  // under node) has no scheduler to ask.
#ifdef SYS_sched_setattr
  // The first version of sched_setattr's argument, which the C library does not
  // declare.
  struct {
    uint32_t size, policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime, deadline, period;
  } attr{};
  static_assert(sizeof attr == 48);
  attr.size = sizeof attr;
  attr.policy = 0;  // SCHED_NORMAL
  // The thread keeps its nice value: a request for another that it may not take
  // would be refused whole.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  attr.nice = errno == 0 ? nice : 0;
  attr.runtime = 100'000;  // ns: the shortest slice the scheduler grants
  syscall(SYS_sched_setattr, 0, &attr, 0);
#endif
}

void start() {
  pc::machine::stop_real_time();
  if (thread.joinable()) thread.join();
  static const bool stop_at_exit = std::atexit(stop) == 0;  // before the statics go
  (void)stop_at_exit;
  pc::machine::drive_in_real_time(wall_clock);
  const pc::sound_card::config card = pc::sound_card::wiring();
  if (!card.present || card.fast) return;
  thread = std::thread([] {
    keep_punctual();
    pc::machine::pace();
  });
}

void stop() {
  pc::machine::stop_real_time();
  if (thread.joinable()) thread.join();
  pc::sound_card::shutdown();
}

}  // namespace host::card_thread
