// SPDX-License-Identifier: MIT
// capture: a live input, fed here through SDL's disk audio driver, which reads
// the "recorded" samples from a file at the device's pace.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/sources_signal.h"
#include "support/eventually.h"

namespace {

using namespace sources_test;

class SourcesCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vuly-capture-XXXXXX";
    dir = mkdtemp(tmpl);
    // Four seconds of a 1 kHz tone at half scale, as 32-bit floats at 44100 Hz.
    std::vector<float> tone(4 * 44100);
    for (size_t i = 0; i < tone.size(); ++i)
      tone[i] = float(0.5 * std::sin(2 * M_PI * 1000 * double(i) / 44100));
    std::string path = dir + "/in.raw";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), std::streamsize(tone.size() * 4));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", path.c_str(), 1);
  }
  void TearDown() override {
    host::sources::close();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILEIN");
    std::filesystem::remove_all(dir);
  }
  // Waits (a few seconds at most) until n samples have arrived.
  static bool wait_for(const pc::sound_card::input& in, size_t n) {
    for (int i = 0; i < 500; ++i) {
      if (in.available(in.context) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string dir;
};

TEST_F(SourcesCapture, ListsTheDevicesOfTheSoundSystem) {
  // A driver other than a sound server's names its devices once, with no description.
  const std::vector<host::sources::capture_device> expected = {{"System audio capture device", "", false}};
  EXPECT_EQ(host::sources::capture_devices(), expected);
}

TEST_F(SourcesCapture, HearsTheDeviceAtTheCardsRate) {
  opened source("capture");
  ASSERT_TRUE(source.ok) << source.error;
  ASSERT_NE(source.in.available, nullptr);
  ASSERT_NE(source.in.flush, nullptr);
  source.in.set_rate(source.in.context, rate_22050);
  source.in.flush(source.in.context);
  ASSERT_TRUE(wait_for(source.in, 11111));
  auto s = read(source.in, 11111);
  EXPECT_NEAR(crossing_frequency(s, rate_22050, 1111), 1000, 5);
  EXPECT_NEAR(amplitude_at(std::vector<uint8_t>(s.begin() + 1111, s.end()), 1000, rate_22050), 0.5,
              0.02);
}

TEST_F(SourcesCapture, FlushDropsWhatWaits) {
  opened source("capture");
  ASSERT_TRUE(source.ok) << source.error;
  ASSERT_TRUE(wait_for(source.in, 4096));
  source.in.flush(source.in.context);
  // What arrived since the flush is less than what had waited before it.
  EXPECT_LT(source.in.available(source.in.context), 4096u);
}

// The card places what waits by when it came: every sample waiting is told of,
// a burst at a time and in order, and a flush drops what it told of.
TEST_F(SourcesCapture, TellsWhenItsSamplesCame) {
  opened source("capture");
  ASSERT_TRUE(source.ok) << source.error;
  ASSERT_NE(source.in.arrival, nullptr);
  auto told = [&](int* bursts) {
    size_t total = 0, count = 0;
    int64_t at = 0, last = INT64_MIN;
    *bursts = 0;
    while (source.in.arrival(source.in.context, &count, &at)) {
      EXPECT_GE(at, last) << "in the order they came";
      last = at;
      total += count;
      ++*bursts;
    }
    return total;
  };
  source.in.set_rate(source.in.context, rate_22050);
  source.in.flush(source.in.context);
  ASSERT_TRUE(wait_for(source.in, 4096));
  int bursts = 0;
  const size_t waiting = source.in.available(source.in.context);
  EXPECT_EQ(told(&bursts), waiting);
  EXPECT_GT(bursts, 1) << "the device's bursts, not one for all";
  EXPECT_EQ(told(&bursts), 0u) << "each told of once";
  read(source.in, waiting);
  ASSERT_TRUE(wait_for(source.in, 4096));
  source.in.flush(source.in.context);
  const size_t after = source.in.available(source.in.context);
  EXPECT_EQ(told(&bursts), after) << "only what came since the flush";
}

// A sound server may hand over two seconds at once, and the card may be that far
// behind: what comes while nobody looks is kept, not dropped.
TEST_F(SourcesCapture, KeepsTwoSecondsThatCameWhileNobodyLooked) {
  opened source("capture");
  ASSERT_TRUE(source.ok) << source.error;
  source.in.set_rate(source.in.context, rate_22050);
  source.in.flush(source.in.context);
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));
  EXPECT_GE(double(source.in.available(source.in.context)), 2.0 * rate_22050);
}

TEST_F(SourcesCapture, WhatHasNotArrivedIsSilence) {
  opened source("capture");
  ASSERT_TRUE(source.ok) << source.error;
  source.in.flush(source.in.context);
  size_t waiting = source.in.available(source.in.context);
  auto s = read(source.in, waiting + 100000);
  EXPECT_EQ(std::vector<uint8_t>(s.end() - 50000, s.end()), std::vector<uint8_t>(50000, 128));
}

TEST_F(SourcesCapture, PicksTheDeviceByPartOfItsName) {
  {
    opened source("capture:audio capture");
    EXPECT_TRUE(source.ok) << source.error;
  }
  // The name is quoted in the reason as it is shown in front of it: a control
  // character escaped in both.
  const struct {
    const char* name;
    const char* shown;
  } missing_cases[] = {
      {"Monitor of Nothing", "Monitor of Nothing"},
      {"\x1B[2J", "\\x1B[2J"},
      {"tab\there", "tab\\x09here"},
  };
  for (const auto& c : missing_cases) {
    opened missing(std::string("capture:") + c.name);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, std::string("capture:") + c.shown +
                                 ": no capture device's name or description contains \"" + c.shown +
                                 "\"; see vuly --list-sources, or try --source=demo");
  }
  opened any_case("capture:SYSTEM AUDIO");
  EXPECT_TRUE(any_case.ok) << any_case.error;
  EXPECT_EQ(host::sources::device_in_use(), "System audio capture device");
}

// What the card's first look does to a source opened later: the hooks say what
// became of it.
int opened_calls = 0;
std::vector<std::string> failures;
void note_opened() { ++opened_calls; }
void note_failed(const std::string& line) { failures.push_back(line); }
const host::sources::later_hooks hooks = {note_opened, note_failed};

struct opened_later {
  pc::sound_card::input in;
  bool ok = false;
  std::string error;
  explicit opened_later(const std::string& source_name) {
    opened_calls = 0;
    failures.clear();
    ok = host::sources::open_later(source_name, {}, hooks, &in, &error);
  }
  ~opened_later() { host::sources::close(); }
  opened_later(const opened_later&) = delete;
  opened_later& operator=(const opened_later&) = delete;
};

// The card's looks while a transfer waits for samples: each takes what the open,
// under way on the sound system's thread, came to.
bool looks_until_settled(const pc::sound_card::input& in) {
  return eventually([&] {
    in.available(in.context);
    return opened_calls > 0 || !failures.empty();
  });
}

TEST_F(SourcesCapture, OpensLaterAtTheCardsFirstLook) {
  opened_later source("capture");
  ASSERT_TRUE(source.ok) << source.error;
  source.in.set_rate(source.in.context, rate_22050);  // the card's power-on rate, before any transfer
  EXPECT_EQ(opened_calls, 0);
  EXPECT_EQ(host::sources::device_in_use(), "");
  source.in.flush(source.in.context);  // a transfer starts: the open with it
  ASSERT_TRUE(looks_until_settled(source.in));
  EXPECT_EQ(opened_calls, 1);
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(host::sources::device_in_use(), "the default input");  // the disk driver names none
  // It hears at the rate the card was given before it opened.
  ASSERT_TRUE(wait_for(source.in, 11111));
  auto s = read(source.in, 11111);
  EXPECT_NEAR(crossing_frequency(s, rate_22050, 1111), 1000, 5);
  EXPECT_EQ(opened_calls, 1);
}

TEST(SourcesCaptureLater, ADeviceThatCannotBeOpenedSaysSoOnceAndIsSilence) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", "/nonexistent/in.raw", 1);
  {
    opened_later source("capture");
    ASSERT_TRUE(source.ok) << source.error;
    EXPECT_EQ(source.in.available(source.in.context), 0u);
    source.in.flush(source.in.context);
    ASSERT_TRUE(looks_until_settled(source.in));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind("capture: no capture device (", 0), 0u) << failures[0];
    EXPECT_NE(failures[0].find("--list-sources"), std::string::npos) << failures[0];
    EXPECT_EQ(opened_calls, 0);
    EXPECT_EQ(read(source.in, 100), std::vector<uint8_t>(100, 128));
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILEIN");
}

TEST(SourcesCaptureLater, AMalformedNameIsRefusedAtOnce) {
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {{"capture:", "capture:"}, {"capture,x", "capture,x"}, {"capture,\x1B[2J", "capture,\\x1B[2J"}};
  for (const auto& c : cases) {
    opened_later source(c.name);
    EXPECT_FALSE(source.ok) << c.shown;
    EXPECT_EQ(source.error, std::string(c.shown) + ": expected capture or capture:NAME");
  }
  opened_later not_live("tone:1000");
  EXPECT_FALSE(not_live.ok);
}

TEST(SourcesCaptureDevices, ANamePicksByNameOrDescriptionWithoutRegardToCase) {
  using host::sources::capture_device;
  const capture_device input{"alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analog Stereo", true};
  const capture_device monitor{"alsa_output.pci-0000_00_1f.3.analog-stereo.monitor",
                               "Monitor of Built-in Audio Analog Stereo", false};
  const capture_device null{"vuly_null.monitor", "Monitor of Null Output", false};
  const capture_device bare{"hw:1,0", "", false};
  const std::vector<capture_device> devices{input, monitor, null, bare};
  const struct {
    const char* name;
    std::vector<capture_device> picked;
  } cases[] = {
      {"null", {null}},
      {"NULL OUTPUT", {null}},
      {"vuly_null.monitor", {null}},
      {"monitor", {monitor, null}},               // several: a default decides, or none
      {"built-in audio analog stereo", {input}},  // one is it exactly
      {"analog-stereo", {input, monitor}},
      {"HW:1", {bare}},
      {"usb", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(host::sources::matching_devices(devices, c.name), c.picked) << c.name;
  EXPECT_EQ(host::sources::describe(null), "Monitor of Null Output (vuly_null.monitor)");
  EXPECT_EQ(host::sources::describe(bare), "hw:1,0");
}

// A machine with two inputs and two outputs, as the sound server lists them,
// with its defaults: the input plain capture hears, and the output whose monitor
// is what the machine plays ("" for none: a listing that does not say).
std::vector<host::sources::capture_device> machine(const std::string& default_input,
                                                   const std::string& default_output) {
  using host::sources::capture_device;
  std::vector<capture_device> devices = {
      {"alsa_input.pci.analog-stereo", "Built-in Audio Analog Stereo"},
      {"alsa_input.usb-mic.mono", "USB Microphone"},
      {"alsa_output.pci.analog-stereo.monitor", "Monitor of Built-in Audio Analog Stereo"},
      {"alsa_output.pci.hdmi-stereo.monitor", "Monitor of Built-in Audio HDMI Stereo"},
  };
  for (capture_device& d : devices) {
    d.is_monitor = d.name.ends_with(".monitor");
    d.is_default = d.name == default_input;
    d.monitors_default_output = d.is_monitor && d.name == default_output + ".monitor";
  }
  return devices;
}

TEST(SourcesCaptureDevices, ANameThatFitsSeveralIsDecidedByADefaultOrRefused) {
  const std::string mic = "alsa_input.pci.analog-stereo", usb = "alsa_input.usb-mic.mono";
  const std::string speakers = "alsa_output.pci.analog-stereo",
                    hdmi = "alsa_output.pci.hdmi-stereo";
  const std::string output = "the monitor of the default output", input = "the default input";
  const struct {
    const char* name;
    std::string default_input, default_output;
    std::string taken;  // "": refused
    std::string which;
  } cases[] = {
      {"monitor", mic, speakers, speakers + ".monitor", output},
      {"monitor", mic, hdmi, hdmi + ".monitor", output},
      {"MONITOR OF", mic, hdmi, hdmi + ".monitor", output},
      // A monitor made the default input: the output's still says what plays.
      {"monitor", speakers + ".monitor", hdmi, hdmi + ".monitor", output},
      {"monitor", speakers + ".monitor", "", speakers + ".monitor", input},
      {"monitor", mic, "", "", ""},
      // Inputs and a monitor: only the default input decides.
      {"analog-stereo", mic, speakers, mic, input},
      {"analog-stereo", usb, speakers, "", ""},
      {"alsa_input", usb, speakers, usb, input},
      {"alsa_input", speakers + ".monitor", speakers, "", ""},
      {"built-in", usb, hdmi, "", ""},
      {"built-in", mic, hdmi, mic, input},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", default input " + c.default_input + ", default output " +
                 c.default_output);
    const auto fits =
        host::sources::matching_devices(machine(c.default_input, c.default_output), c.name);
    ASSERT_GT(fits.size(), 1u);
    std::string which;
    const host::sources::capture_device* taken = host::sources::decided_by_default(fits, &which);
    EXPECT_EQ(taken ? taken->name : "", c.taken);
    EXPECT_EQ(which, c.which);
  }
}

TEST(SourcesCaptureWithoutDevice, SaysWhyInOneLine) {
  // SDL's dummy driver has no device to open by name; a missing input file makes
  // the disk driver fail to open.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", "/nonexistent/in.raw", 1);
  {
    opened source("capture");
    EXPECT_FALSE(source.ok);
    EXPECT_EQ(source.error.rfind("capture: no capture device (", 0), 0u) << source.error;
    EXPECT_EQ(source.error.find('\n'), std::string::npos);
  }
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    opened source("capture");
    EXPECT_FALSE(source.ok);
    EXPECT_EQ(source.error.rfind("capture: no sound system to capture from (", 0), 0u)
        << source.error;
  }
  std::string why;
  EXPECT_TRUE(host::sources::capture_devices(&why).empty());
  EXPECT_EQ(why.rfind("no sound system (", 0), 0u) << why;
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILEIN");
}

}  // namespace
