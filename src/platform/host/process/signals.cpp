// SPDX-License-Identifier: MIT
#include "platform/host/process/signals.h"

#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/host/base/files.h"
#include "platform/host/process/breaks.h"
#include "platform/host/process/terminal.h"
#include "platform/pc/interrupts.h"

namespace host::signals {
namespace {

// A program that answers Ctrl-Break ends after the pass in flight, well under a
// second at the longest block. After break_patience the host ends it from its
// next key test; at hard_stop the watch ends the process where it stands.
constexpr int64_t break_patience_ns = 1'500'000'000;
constexpr int64_t hard_stop_ns = 1'900'000'000;

std::atomic<int64_t> first_break_ns{0};
sem_t watch_armed;
bool installed = false;

int64_t now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void say(const char* message, size_t length) {
  const ssize_t ignored = write(STDERR_FILENO, message, length);
  (void)ignored;
}

// Waits for the first Ctrl-Break, then until the hard stop. A process that is
// still there has not reached a key test since (a block that takes forever, a
// read that blocks): it ends here, with what a fatal signal would put right.
void watch() {
  while (sem_wait(&watch_armed) != 0) {
  }
  // A signal handler may not wake a processor halted in a key test; from here
  // the key test looks at once.
  pc::cpu::wake();
  const int64_t deadline = first_break_ns.load() + hard_stop_ns;
  const timespec until{time_t(deadline / 1'000'000'000), long(deadline % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
  }
  terminal::restore();
  files::remove_temporaries();
  static const char message[] = "vuly: Ctrl-Break was not answered; stopped\n";
  say(message, sizeof message - 1);
  _exit(1);
}

void on_break_signal(int) { request_break_from_signal(); }

// The process ends where it stands: the terminal is put back and the writes in
// progress removed first, then the signal does what it would have done (the
// handler was reset to the default on entry).
void on_fatal_signal(int number) {
  terminal::restore();
  files::remove_temporaries();
  raise(number);
}

// Ctrl-Z: the shell gets its terminal back while the program is stopped.
void on_stop_signal(int number) {
  terminal::restore();
  struct sigaction dflt{};
  dflt.sa_handler = SIG_DFL;
  sigaction(number, &dflt, nullptr);
  raise(number);
  // Continued: back in the foreground, raw again.
  struct sigaction again{};
  again.sa_handler = on_stop_signal;
  again.sa_flags = SA_NODEFER | SA_RESTART;
  sigaction(number, &again, nullptr);
  terminal::enter_raw();
}

bool ignored_at_start(int number) {
  struct sigaction old{};
  return sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

// The signals whose default action ends the process, other than Ctrl-Break's.
constexpr int fatal_signals[] = {
    SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,    SIGILL,  SIGQUIT, SIGPIPE, SIGUSR1,   SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGTRAP, SIGSYS,  SIGSTKFLT, SIGIO,  SIGPWR,
};
// A fault is not ignored even if it was: ignoring one only loops on it.
bool is_fault(int number) {
  return number == SIGSEGV || number == SIGBUS || number == SIGFPE || number == SIGILL;
}

}  // namespace

void install() {
  struct sigaction brk{};
  brk.sa_handler = on_break_signal;
  brk.sa_flags = SA_RESTART;
  sigemptyset(&brk.sa_mask);
  sigaction(SIGINT, &brk, nullptr);
  sigaction(SIGTERM, &brk, nullptr);
  if (!ignored_at_start(SIGHUP)) sigaction(SIGHUP, &brk, nullptr);

  struct sigaction fatal{};
  fatal.sa_handler = on_fatal_signal;
  fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&fatal.sa_mask);
  for (int number : fatal_signals)
    if (is_fault(number) || !ignored_at_start(number)) sigaction(number, &fatal, nullptr);
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
    if (!ignored_at_start(number)) sigaction(number, &fatal, nullptr);

  struct sigaction stop{};
  stop.sa_handler = on_stop_signal;
  stop.sa_flags = SA_NODEFER | SA_RESTART;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);

  if (installed) return;
  installed = sem_init(&watch_armed, 0, 0) == 0;
  if (installed) std::thread(watch).detach();
}

void break_noted() {
  int64_t none = 0;
  if (first_break_ns.compare_exchange_strong(none, now_ns()) && installed) sem_post(&watch_armed);
}

bool break_seen() { return first_break_ns.load(std::memory_order_relaxed) != 0; }

bool break_overdue() {
  const int64_t first = first_break_ns.load(std::memory_order_relaxed);
  return first != 0 && now_ns() - first >= break_patience_ns;
}

void reset() { first_break_ns.store(0); }

}  // namespace host::signals
