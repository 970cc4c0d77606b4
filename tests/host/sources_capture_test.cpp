// capture: a live input, fed here through SDL's disk audio driver, which reads
// the "recorded" samples from a file at the device's pace.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/sources_signal.h"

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
  EXPECT_EQ(host::sources::capture_devices(),
            std::vector<std::string>{"System audio capture device"});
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
  opened missing("capture:Monitor of Nothing");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error,
            "capture:Monitor of Nothing: no capture device whose name contains \"Monitor of Nothing\"");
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
  EXPECT_TRUE(host::sources::capture_devices().empty());
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILEIN");
}

}  // namespace
