#include "platform/host/process/card_thread.h"

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <thread>

#include "platform/pc/sound_card.h"

namespace host::card_thread {
namespace {

std::thread thread;

// The card's thread sleeps most of the time and must run as soon as it wakes.
// The default timer slack of 50 µs alone would make every short block late; and
// a thread that wakes on a processor busy with other work waits out that work's
// time slice (milliseconds) unless it asks for a short slice of its own, which
// lets it run first (a kernel without per-thread slices ignores the request).
void keep_punctual() {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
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
  attr.policy = 0;         // SCHED_NORMAL
  attr.runtime = 100'000;  // ns: the shortest slice the scheduler grants
  syscall(SYS_sched_setattr, 0, &attr, 0);
}

}  // namespace

void start() {
  if (thread.joinable()) thread.join();  // its card was shut down by the new init
  static const bool stop_at_exit = std::atexit(stop) == 0;  // before the statics go
  (void)stop_at_exit;
  thread = std::thread([] {
    keep_punctual();
    pc::sound_card::pace();
  });
}

void stop() {
  pc::sound_card::shutdown();
  if (thread.joinable()) thread.join();
}

}  // namespace host::card_thread
