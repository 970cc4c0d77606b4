// SPDX-License-Identifier: MIT
// The generated sources as the converter hears them at the card's rate: a tone's
// frequency and level, the noise's level and whiteness, the sweep's ends, the
// demo's parts, and a timeline that skips and rate changes keep.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/sources_signal.h"

namespace {

using namespace sources_test;

TEST(SourcesTone, SoundsAtItsFrequencyAtTheCardsRate) {
  const struct {
    const char* source_name;
    double rate;
    double heard;  // Hz; above half the rate a tone folds back, as sampling does
  } cases[] = {
      {"tone:1000", rate_44100, 1000},
      {"tone:440", rate_8000, 440},
      {"tone:19999.5", rate_88200, 19999.5},
      {"tone:3000", rate_22050, 3000},
      {"tone:15000", rate_22050, rate_22050 - 15000},  // 7222.2
      {"tone:30000", rate_22050, 30000 - rate_22050},  // 7777.8
  };
  for (const auto& c : cases) {
    opened source(c.source_name);
    ASSERT_TRUE(source.ok) << source.error;
    source.in.set_rate(source.in.context, c.rate);
    auto s = read(source.in, size_t(2 * c.rate));  // two seconds
    EXPECT_NEAR(crossing_frequency(s, c.rate), c.heard, 0.5) << c.source_name;
    EXPECT_NEAR(amplitude_at(s, c.heard, c.rate), 0.5012, 0.005) << c.source_name;
  }
}

TEST(SourcesTone, LevelIsInDecibelsRelativeToFullScale) {
  for (double db_fs : {0.0, -3.0, -6.0, -20.0}) {
    opened source("tone:997," + std::to_string(db_fs));
    ASSERT_TRUE(source.ok) << source.error;
    auto s = read(source.in, 45454);
    // The converter's step adds 1/sqrt(12) of a step of noise.
    double expected = std::sqrt(std::pow(10, db_fs / 10) / 2 + 1 / (12 * 127.5 * 127.5));
    EXPECT_NEAR(db(rms(s)), db(expected), 0.05) << db_fs;
    EXPECT_NEAR(mean(s), 0, 0.002) << db_fs;
  }
}

TEST(SourcesTone, ABlockReadAtOnceHoldsTheSamplesReadOneByOne) {
  // Long reads of a tone or the noise take four samples at a time where the
  // processor can; a read of one sample takes it alone. Both give every sample
  // alike, at the limits too (noise at +10 dB rms spends most samples at 0 or 255).
  for (const char* name : {"tone:1000", "tone:997,+6", "tone:19999.5,-40", "tone:31.25,0", "noise",
                           "noise,0", "noise,-60", "noise,+10", "noise,-6.02"}) {
    std::vector<uint8_t> at_once, one_by_one;
    {
      opened source(name);
      ASSERT_TRUE(source.ok) << source.error;
      at_once = read(source.in, 20003);
    }
    opened source(name);
    for (size_t i = 0; i < at_once.size(); ++i) one_by_one.push_back(read(source.in, 1)[0]);
    EXPECT_EQ(at_once, one_by_one) << name;
  }
}

TEST(SourcesTone, BeyondFullScaleReachesTheConvertersLimits) {
  // At full scale the peaks reach 255 (255.5 and below it); the troughs reach 0
  // only where a sample falls on -1.0 itself, and 1 just above it.
  opened full("tone:1000,0");
  auto s = read(full.in, 4545);
  EXPECT_LE(*std::min_element(s.begin(), s.end()), 1);
  EXPECT_EQ(*std::max_element(s.begin(), s.end()), 255);

  opened hot("tone:1000,+6");
  s = read(hot.in, 4545);
  EXPECT_GT(std::count(s.begin(), s.end(), 255), 4545 / 4);
  EXPECT_GT(std::count(s.begin(), s.end(), 0), 4545 / 4);
}

TEST(SourcesTone, KeepsItsPhaseAcrossARateChange) {
  const double hz = 1000, amplitude = std::pow(10, -6 / 20.0);
  opened source("tone:1000");
  source.in.set_rate(source.in.context, rate_44100);
  auto before = read(source.in, 1234);
  source.in.set_rate(source.in.context, rate_8000);
  auto after = read(source.in, 500);
  double cycles = 1234 * hz / rate_44100;
  for (size_t k = 0; k < after.size(); ++k) {
    double x = amplitude * std::sin(2 * M_PI * (cycles + double(k) * hz / rate_8000));
    EXPECT_NEAR(after[k], host::sources::to_sample(x), 1) << k;
  }
  EXPECT_NEAR(crossing_frequency(read(source.in, 8000), rate_8000), hz, 0.5);
}

TEST(SourcesNoise, HasItsLevelInDecibelsRms) {
  const struct {
    const char* source_name;
    double db_rms;
  } cases[] = {{"noise", -20}, {"noise,-10", -10}, {"noise,-40", -40}, {"noise,-6", -6}};
  for (const auto& c : cases) {
    opened source(c.source_name);
    ASSERT_TRUE(source.ok) << source.error;
    auto s = read(source.in, 200000);
    double expected = std::sqrt(std::pow(10, c.db_rms / 10) + 1 / (12 * 127.5 * 127.5));
    EXPECT_NEAR(db(rms(s)), db(expected), 0.1) << c.source_name;
    EXPECT_NEAR(mean(s), 0, 0.002) << c.source_name;
  }
}

TEST(SourcesNoise, IsWhiteAndTheSameEveryRun) {
  std::vector<uint8_t> first;
  {
    opened source("noise,-10");
    first = read(source.in, 100000);
  }
  opened again("noise,-10");
  EXPECT_EQ(read(again.in, 100000), first) << "a fixed seed";

  // Successive samples are uncorrelated, and the power is the same at low and
  // high frequencies.
  double r0 = 0, r1 = 0;
  for (size_t i = 1; i < first.size(); ++i) {
    r0 += level(first[i]) * level(first[i]);
    r1 += level(first[i]) * level(first[i - 1]);
  }
  EXPECT_LT(std::fabs(r1 / r0), 0.01);
  std::vector<uint8_t> part(first.begin(), first.begin() + 20000);
  double low = 0, high = 0;
  for (double hz = 500; hz < 5000; hz += 500) low += amplitude_at(part, hz, rate_44100);
  for (double hz = 15500; hz < 20000; hz += 500) high += amplitude_at(part, hz, rate_44100);
  EXPECT_NEAR(db(high / low), 0, 1.5);
}

TEST(SourcesSweep, RunsLogarithmicallyFromF1ToF2AndStartsAgain) {
  const double rate = rate_44100;
  opened source("sweep:1000-8000,2");
  ASSERT_TRUE(source.ok) << source.error;
  source.in.set_rate(source.in.context, rate);
  auto s = read(source.in, size_t(3 * rate));
  const size_t window = size_t(0.04 * rate);
  // Over a window the frequency moves little; a logarithmic sweep spends equal
  // times on equal ratios, so at a quarter of the period it is at 8000^(1/4) x F1.
  auto at = [&](double seconds) {
    return crossing_frequency(s, rate, size_t(seconds * rate) - window / 2, window);
  };
  EXPECT_NEAR(at(0.02), 1000 * std::pow(8, 0.01), 30);
  EXPECT_NEAR(at(0.5), 1000 * std::pow(8, 0.25), 30);
  EXPECT_NEAR(at(1.0), 1000 * std::pow(8, 0.5), 40);
  EXPECT_NEAR(at(1.98), 8000 * std::pow(8, -0.01), 100);
  EXPECT_NEAR(at(2.02), 1000 * std::pow(8, 0.01), 30) << "the next period";
  EXPECT_NEAR(amplitude_at(std::vector<uint8_t>(s.begin(), s.begin() + 441), 1000, rate), 0.5, 0.03);
}

TEST(SourcesSweep, ADownwardSweepAndOneThatStands) {
  opened down("sweep:4000-500,1");
  auto s = read(down.in, size_t(rate_44100));
  const size_t window = size_t(0.04 * rate_44100);
  EXPECT_NEAR(crossing_frequency(s, rate_44100, 0, window), 4000 * std::pow(8, -0.02), 60);
  EXPECT_NEAR(crossing_frequency(s, rate_44100, s.size() - window), 500 * std::pow(8, 0.02), 30);

  opened still("sweep:440-440");
  EXPECT_NEAR(crossing_frequency(read(still.in, 45454), rate_44100), 440, 0.5);
}

TEST(SourcesSweep, KeepsItsPlaceInThePeriodAcrossARateChange) {
  opened source("sweep:1000-8000,2");
  source.in.set_rate(source.in.context, rate_44100);
  read(source.in, size_t(0.5 * rate_44100));
  source.in.set_rate(source.in.context, rate_22050);
  auto s = read(source.in, size_t(0.04 * rate_22050));
  EXPECT_NEAR(crossing_frequency(s, rate_22050), 1000 * std::pow(8, 0.26), 40);
}

TEST(SourcesDemo, ShowsTwoTonesASweepAndANoiseFloorWithoutClipping) {
  opened source("demo");
  ASSERT_TRUE(source.ok) << source.error;
  source.in.set_rate(source.in.context, rate_44100);
  auto s = read(source.in, size_t(20 * rate_44100));  // a whole sweep
  auto [lo, hi] = std::minmax_element(s.begin(), s.end());
  EXPECT_GT(*lo, 0) << "no clipping warning";
  EXPECT_LT(*hi, 255);
  std::vector<uint8_t> second(s.begin(), s.begin() + size_t(rate_44100));
  double low = amplitude_at(second, 1000, rate_44100);
  double high = amplitude_at(second, 5000, rate_44100);
  EXPECT_GT(low, 0.35);
  EXPECT_GT(high, 0.17);
  EXPECT_GT(low, high);
  EXPECT_LT(amplitude_at(second, 3000, rate_44100), 0.02) << "between the tones: the floor";
  // The sweep: 50 Hz to 20 kHz in 20 seconds, heard where it should be and
  // gone from there a second and a half later.
  for (double t : {5.0, 12.0, 17.0}) {
    double hz = 50 * std::pow(400, t / 20);
    auto around = [&](double seconds) {
      auto from = s.begin() + std::ptrdiff_t(seconds * rate_44100) - 454;
      return amplitude_at(std::vector<uint8_t>(from, from + 909), hz, rate_44100);
    };
    EXPECT_GT(around(t), 0.1) << t;
    EXPECT_LT(around(t + 1.5), 0.03) << t;
  }
}

TEST(SourcesSilence, IsEverySample128) {
  opened source("silence");
  source.in.set_rate(source.in.context, rate_8000);
  source.in.skip(source.in.context, 1000);
  EXPECT_EQ(read(source.in, 5000), std::vector<uint8_t>(5000, 128));
}

TEST(SourcesTimeline, SkippedSamplesAreTheOnesAReadWouldHaveGiven) {
  for (const char* source_name : {"tone:997", "tone:1000,0", "noise", "sweep:100-5000,1",
                           "sweep:100-5000,0.01", "sweep:300-200,3", "demo", "silence"}) {
    std::vector<uint8_t> whole;
    {
      opened source(source_name);
      source.in.set_rate(source.in.context, rate_22050);
      whole = read(source.in, 1000 + 54321 + 1000);
    }
    opened source(source_name);
    source.in.set_rate(source.in.context, rate_22050);
    auto head = read(source.in, 1000);
    source.in.skip(source.in.context, 54321);
    auto tail = read(source.in, 1000);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), whole.begin())) << source_name;
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.end() - 1000)) << source_name;
  }
}

TEST(SourcesTimeline, ReadsInPiecesGiveTheSameSamplesAsOneRead) {
  for (const char* source_name : {"tone:1234.5", "noise", "sweep:20-20000,0.5", "demo"}) {
    std::vector<uint8_t> whole;
    {
      opened source(source_name);
      whole = read(source.in, 10000);
    }
    opened source(source_name);
    std::vector<uint8_t> pieces;
    for (size_t n = 1; pieces.size() < whole.size(); n = n * 3 % 2049 + 1) {
      auto part = read(source.in, std::min(n, whole.size() - pieces.size()));
      pieces.insert(pieces.end(), part.begin(), part.end());
    }
    EXPECT_EQ(pieces, whole) << source_name;
  }
}

}  // namespace
