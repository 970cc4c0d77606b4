// SPDX-License-Identifier: MIT
#include "platform/host/process/failure.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/host/process/breaks.h"
#include "platform/pc/interrupts.h"

namespace host::failure {
namespace {

std::mutex failure_mutex;
std::string failure_line;
int failure_code = 0;
bool printed = false;
// Read on every key test: a plain flag, set after the line it guards.
std::atomic<bool> noted{false};

}  // namespace

void report(const std::string& line, int exit_code) {
  {
    std::lock_guard lock(failure_mutex);
    if (noted.load()) return;
    failure_line = line;
    failure_code = exit_code;
    noted.store(true, std::memory_order_release);
  }
  breaks::wake();  // a key wait ends at once
  pc::cpu::wake();   // and so does an idle loop's halt
}

bool pending() { return noted.load(std::memory_order_acquire); }

int exit_code() {
  std::lock_guard lock(failure_mutex);
  return failure_code;
}

void print() {
  if (!pending()) return;
  std::lock_guard lock(failure_mutex);
  if (printed) return;
  printed = true;
  std::fprintf(stderr, "vuly: %s\n", failure_line.c_str());
  std::fflush(stderr);
}

std::string line() {
  if (!pending()) return "";
  std::lock_guard lock(failure_mutex);
  return failure_line;
}

void reset() {
  std::lock_guard lock(failure_mutex);
  failure_line.clear();
  failure_code = 0;
  printed = false;
  noted.store(false);
}

}  // namespace host::failure
