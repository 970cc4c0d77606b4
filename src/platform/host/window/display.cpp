// SPDX-License-Identifier: MIT
#include "platform/host/window/display.h"

#include <cstdio>

#include "platform/host/base/clock.h"
#include "platform/host/base/stats.h"
#include "platform/host/process/failure.h"
#include "platform/host/window/screenshot.h"
#include "platform/host/window/window.h"
#include "platform/pc/vga.h"

namespace host::display {
namespace {

constexpr uint8_t graphics_mode = 0x12;  // 640x480, 16 colours
constexpr uint64_t overdue_us = 50000;

config cfg;
bool open_now = false;
bool shot_failed = false;
uint64_t polled_at_us = 0;
// Headless, the frames that a window would have been handed: when the screen
// changed, at most once a frame interval, at the same polls.
uint64_t unseen_generation = 0;
uint64_t unseen_at_us = 0;

void pass_frame_by() {
  const uint64_t generation = pc::vga::generation();
  const uint64_t now = clock::now_us();
  if (generation == unseen_generation || now - unseen_at_us < window::frame_interval_us) return;
  unseen_generation = generation;
  unseen_at_us = now;
  stats::frame_shown(stats::frame_handed(), now);
}

void close_screen() {
  if (!open_now) return;
  // A run that the host had to end shows nothing worth keeping.
  if (!cfg.screenshot.empty() && !failure::pending()) {
    std::string error;
    if (!screenshot::write(cfg.screenshot, &error)) {
      std::fprintf(stderr, "vuly: --screenshot: %s\n", error.c_str());
      shot_failed = true;
    }
  }
  window::close();
  open_now = false;
}

}  // namespace

void configure(const config& c) { cfg = c; }

void entering_mode(uint8_t mode) {
  if (mode != graphics_mode || open_now) return;
  open_now = true;
  if (cfg.headless) return;
  // The window opens only now, so that help, messages and the window dump need
  // no display. Without one the program cannot be seen or told anything: it ends.
  std::string error;
  if (!window::open(cfg.scale, &error)) {
    failure::report("no display for the window (" + error + "); try --headless", 2);
  }
}

void leaving_mode(uint8_t mode) {
  if (mode != graphics_mode) close_screen();
}

bool screen_open() { return open_now; }
bool windowed() { return open_now && window::is_open(); }

size_t poll(int* keys) {
  if (!window::is_open()) {
    if (open_now && cfg.headless) pass_frame_by();
    return 0;
  }
  polled_at_us = clock::now_us();
  const size_t n = window::take_keys(keys);
  window::refresh();
  return n;
}

uint64_t next_frame_in_us() {
  if (!open_now) return window::no_frame_held;
  if (window::is_open()) return window::next_refresh_in_us();
  if (!cfg.headless || pc::vga::generation() == unseen_generation) return window::no_frame_held;
  const uint64_t since = clock::now_us() - unseen_at_us;
  return since >= window::frame_interval_us ? 0 : window::frame_interval_us - since;
}

bool overdue() { return window::is_open() && clock::now_us() - polled_at_us >= overdue_us; }

void shut_down() { close_screen(); }

bool screenshot_failed() { return shot_failed; }

void reset() {
  window::close();
  cfg = config{};
  open_now = false;
  shot_failed = false;
  unseen_generation = unseen_at_us = 0;
}

}  // namespace host::display
