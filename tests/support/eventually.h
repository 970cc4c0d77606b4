// SPDX-License-Identifier: MIT
// Waits for something the card's thread does, bounded so that a fault fails the
// test instead of hanging it.
#pragma once

#include <chrono>
#include <thread>

template <typename Pred>
bool eventually(Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}
