// SPDX-License-Identifier: MIT
// The keyboard's tests: the simulated PC powered on and every module reset
// around each test, with a Ctrl-Break handler of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/api/dos.h"
#include "platform/host/bios/keyboard.h"
#include "platform/host/session/key_script.h"
#include "support/analyser.h"

class keyboard_fixture : public analyser::PoweredOn {
 protected:
  explicit keyboard_fixture(int (*break_handler)()) : break_handler_(break_handler) {}

  void SetUp() override {
    PoweredOn::SetUp();
    dos::ctrlbrk(break_handler_);
  }

  // Headless, as the launcher sets it up, with a script (or none: nullptr).
  void headless(const char* script) {
    host::keyboard::config cfg;
    cfg.headless = true;
    cfg.have_script = script != nullptr;
    if (script) {
      std::string error;
      ASSERT_TRUE(host::key_script::parse(script, &cfg.script, &error)) << error;
    }
    host::keyboard::configure(cfg);
  }
  void open_screen() { dos::set_video_mode(0x12); }

 private:
  int (*break_handler_)();
};
