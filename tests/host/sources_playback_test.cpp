// SPDX-License-Identifier: MIT
// The player between the card and a source, on SDL's dummy output (which calls
// back on the wall clock and sounds nothing): whatever the output takes, the
// card hears the source's own timeline, sample for sample.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/host/base/stats.h"
#include "platform/host/sources/playback.h"
#include "support/analyser.h"

namespace {

// A source whose sample i is i mod 256, with its position and rate changes.
struct counting_source {
  uint64_t position = 0;
  std::vector<double> rates;
};
counting_source counter;

pc::sound_card::input counting_input() {
  pc::sound_card::input in;
  in.context = &counter;
  in.set_rate = [](void*, double hz) { counter.rates.push_back(hz); };
  in.read = [](void*, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(counter.position++);
  };
  in.skip = [](void*, size_t n) { counter.position += n; };
  return in;
}

class Playback : public analyser::PoweredOn {
 protected:
  void SetUp() override {
    PoweredOn::SetUp();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    counter = counting_source{};
    in_ = counting_input();
    std::string why;
    ASSERT_TRUE(host::sources::playback::start(&in_, &why)) << why;
  }
  void TearDown() override {
    host::sources::playback::stop();
    unsetenv("SDL_AUDIODRIVER");
  }
  std::vector<uint8_t> card_reads(size_t n) {
    std::vector<uint8_t> out(n);
    in_.read(in_.context, out.data(), n);
    return out;
  }
  static void expect_counting(const std::vector<uint8_t>& samples, uint8_t first) {
    for (size_t i = 0; i < samples.size(); ++i)
      ASSERT_EQ(samples[i], uint8_t(first + i)) << "sample " << i;
  }

  pc::sound_card::input in_;
};

TEST_F(Playback, TheCardHearsTheSourcesTimelineWhateverTheOutputTakes) {
  EXPECT_GT(host::sources::playback::latency_ms(), 0);
  expect_counting(card_reads(1000), 0);
  in_.skip(in_.context, 5000);  // the card was idle: the samples went by
  expect_counting(card_reads(2048), uint8_t(6000));
  // Frozen for a while: the output goes on taking the source on the wall clock;
  // then the card skips what went by and hears where the source stands.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  in_.skip(in_.context, 9000);
  expect_counting(card_reads(512), uint8_t(17048));
}

TEST_F(Playback, ARateChangeStartsANewTimelineWhereTheSourceStands) {
  expect_counting(card_reads(300), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the output runs ahead
  in_.set_rate(in_.context, 20000);
  ASSERT_FALSE(counter.rates.empty());
  EXPECT_EQ(counter.rates.back(), 20000);
  EXPECT_GE(counter.position, 300u);
  // The new timeline goes on from the source's position then, however far the
  // output had taken it.
  const std::vector<uint8_t> after = card_reads(400);
  expect_counting(after, after[0]);
}

TEST_F(Playback, StatsStateTheLatencyWhilePlaying) {
  const host::stats::summary s = host::stats::summarise(0, 0);
  EXPECT_EQ(s.playback_latency_ms, host::sources::playback::latency_ms());
  host::sources::playback::stop();
  EXPECT_LT(host::sources::playback::latency_ms(), 0);
}

}  // namespace
