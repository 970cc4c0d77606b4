// SPDX-License-Identifier: MIT
// What needs neither a display nor a sound device: everything the program does
// on the text console before its graphics screen opens. The window opens only at
// the switch to the graphics mode and a live source only at the card's first
// transfer; when either then cannot be had, one line says so after the screen is
// closed and the terminal restored, and the exit code is 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run.h"
#include "ui/help_text.h"

namespace {

const std::string banner = "You have been using Vuly v.4(SB)\n";

int lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// A machine with no display at all and a sound system that has no capture
// device: no DISPLAY, no WAYLAND_DISPLAY, and SDL's disk driver reading from a
// file that is not there.
e2e::options bare_machine(const std::string& cwd = "") {
  e2e::options opt;
  opt.clear_env = true;
  opt.env = {"HOME=/nonexistent", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILEIN=/nonexistent/in.raw"};
  opt.cwd = cwd;
  return opt;
}

TEST(ConsolePhase, HelpNeedsNoDisplayAndNoCaptureDevice) {
  for (const char* help : {"-?", "-H"}) {
    SCOPED_TRACE(help);
    const e2e::result r = e2e::run({help}, bare_machine());  // the window and live capture
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, std::string(help_text));
    EXPECT_EQ(r.err, "");
  }
}

TEST(ConsolePhase, BlasterRefusalNeedsNoDisplay) {
  e2e::options opt = bare_machine();
  opt.env.push_back("BLASTER=A220 I5 D4");
  const e2e::result r = e2e::run({}, opt);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.out, "Only DMA channels 1-3 are supported.\n");
  EXPECT_EQ(r.err, "");
}

// The console phase runs to its end (the message, the key wait, the window dump);
// then the graphics mode finds no display.
TEST(ConsolePhase, WithoutADisplayTheConsolePhaseRunsAndThenOneLineSaysWhy) {
  const std::string dir = e2e::temp_dir();
  const e2e::result r = e2e::run({"-X", "-F16", "-WDUMP.TXT", "--screenshot=s.png"}, bare_machine(dir));
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(r.out.rfind("Ignoring unrecognized switch: -X\nHit any key to continue...\n", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find(banner), std::string::npos) << r.out;
  EXPECT_EQ(lines(e2e::read_file(dir + "/DUMP.TXT")), 16);
  EXPECT_EQ(r.err, "vuly: no display for the window (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                   "try --headless\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/s.png"));
}

// The screen opens (headless here); the card's first transfer finds no device.
TEST(ConsolePhase, ALiveSourceThatCannotBeOpenedEndsTheRunWithOneLine) {
  const struct {
    const char* name;
    std::string source, driver, starts;
  } cases[] = {
      {"no capture device", "--source=capture", "SDL_AUDIODRIVER=disk", "vuly: capture: no capture device ("},
      {"no sound system", "--source=capture:Mic", "SDL_AUDIODRIVER=no-such-driver",
       "vuly: capture:Mic: no sound system to capture from ("},
      {"no device of that name", "--source=capture:Mic", "SDL_AUDIODRIVER=disk",
       "vuly: capture:Mic: no capture device's name or description contains \"Mic\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = e2e::temp_dir();
    e2e::options opt = bare_machine(dir);
    opt.env[1] = c.driver;
    const e2e::result r = e2e::run({"--headless", c.source, "--keys=wait:5000 q", "--screenshot=s.png"}, opt);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(r.out, "");  // no farewell: the run did not get going
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind(c.starts, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("see vuly --list-sources, or try --source=demo\n"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/s.png"));
  }
}

// No sound server where the client library looks (nobody at the socket), and
// SDL's own driver with nothing to open (ALSA with an empty configuration): the
// line names the server as the cause, not the driver SDL fell back on.
TEST(ConsolePhase, WithNoSoundServerTheLineNamesTheServerAndSuggestsTheDemo) {
  const std::string dir = e2e::temp_dir();
  e2e::write_file(dir + "/alsa.conf", "");
  const std::string cause =
      "no sound server answered at unix:/nonexistent (is PulseAudio or PipeWire running?)";
  const struct {
    const char* source;
    const char* driver;  // SDL_AUDIODRIVER
  } cases[] = {
      {"--source=capture", ""},
      {"--source=capture:Mic", ""},
      {"--source=capture", "pulseaudio"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + ", SDL_AUDIODRIVER=" + c.driver);
    e2e::options opt = bare_machine(dir);
    opt.env = {"HOME=/nonexistent", "PULSE_SERVER=unix:/nonexistent",
               "ALSA_CONFIG_PATH=" + dir + "/alsa.conf",
               std::string("SDL_AUDIODRIVER=") + c.driver};
    const e2e::result r = e2e::run({"--headless", c.source, "--keys=wait:5000 q"}, opt);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.rfind("vuly: " + std::string(c.source).substr(9) + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(cause), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("try --source=demo\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Couldn't open"), std::string::npos) << r.err;
  }
  e2e::options opt = bare_machine(dir);
  opt.env = {"HOME=/nonexistent", "PULSE_SERVER=unix:/nonexistent",
             "ALSA_CONFIG_PATH=" + dir + "/alsa.conf"};
  const e2e::result listed = e2e::run({"--list-sources"}, opt);
  EXPECT_EQ(listed.exit_code, 0);
  EXPECT_EQ(listed.err.rfind("vuly: no capture devices: " + cause, 0), 0u) << listed.err;
  // --play's output, likewise.
  const e2e::result played =
      e2e::run({"--headless", "--source=silence", "--play", "--keys=wait:5000 q"}, opt);
  EXPECT_EQ(played.exit_code, 2);
  EXPECT_EQ(played.err.rfind("vuly: --play: " + cause, 0), 0u) << played.err;
}

TEST(ConsolePhase, AMalformedLiveSourceIsRefusedBeforeAnythingRuns) {
  const e2e::result r = e2e::run({"--headless", "--source=capture:", "-?"}, bare_machine());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vuly: capture:: expected capture or capture:NAME\n");
}

TEST(ConsolePhase, ListSourcesSaysWhenThereIsNone) {
  e2e::options opt = bare_machine();
  opt.env[1] = "SDL_AUDIODRIVER=no-such-driver";
  const e2e::result r = e2e::run({"--list-sources"}, opt);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("vuly: no capture devices: no sound system (", 0), 0u) << r.err;
  EXPECT_EQ(lines(r.err), 1) << r.err;
}

}  // namespace
