// SPDX-License-Identifier: MIT
// Block conditioning: the clip test on every sample, the three forms (offset
// removed, first and second difference) with their start at x[0], the window
// product shifted right by 7 with floor rounding, and the 16-bit wrap.
#include "render/conditioning.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "dsp/fft.h"
#include "dsp/window.h"
#include "settings/settings.h"
#include "support/analyser.h"

namespace {

using bytes = std::vector<uint8_t>;
using values = std::vector<int16_t>;

class Conditioning : public analyser::PoweredOn {
 protected:
  void SetUp() override {
    PoweredOn::SetUp();
    window.fill(32767);
    output.fill(0x5A5A);  // not a value any block leaves
    windowing::window_table = window.data();
    fft::fft_data = output.data();
  }
  void TearDown() override {
    windowing::window_table = nullptr;
    fft::fft_data = nullptr;
    PoweredOn::TearDown();
  }

  // Conditions the block in the given form; returns the clip flag.
  int16_t condition(const bytes& block, int16_t differences) {
    core::settings.gain_differences = differences;
    return conditioning::condition_block(block.data(), int(block.size()));
  }
  values out(size_t n) const { return values(output.begin(), output.begin() + n); }

  std::array<int16_t, 2048> window{};
  std::array<int16_t, 2048> output{};
};

TEST_F(Conditioning, SilenceGivesZerosInEveryForm) {
  for (int16_t form : {0, 1, 2}) {
    EXPECT_EQ(condition(bytes(1024, 128), form), 0) << form;
    EXPECT_EQ(out(1024), values(1024, 0)) << form;
  }
}

TEST_F(Conditioning, AConstantLosesItsOffsetOrVanishesInTheDifferences) {
  for (int i = 0; i < 64; ++i) window[i] = int16_t(i * 500);
  EXPECT_EQ(condition(bytes(64, 200), 0), 0);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(output[i], (72 * window[i]) >> 7) << i;
  for (int16_t form : {1, 2}) {
    condition(bytes(64, 200), form);
    EXPECT_EQ(out(64), values(64, 0)) << form;
  }
}

// Every sample is tested, in all three forms: a limit at the first, a middle or the
// last position shows, one step inside the limits does not.
TEST_F(Conditioning, AnySampleAtAConverterLimitSetsTheClipFlag) {
  struct row {
    uint8_t sample;
    int16_t clip;
  };
  const row rows[] = {{0, 1}, {255, 1}, {1, 0}, {254, 0}};
  for (int16_t form : {0, 1, 2}) {
    for (const row& r : rows) {
      for (size_t at : {0, 1, 500, 1023}) {
        bytes block(1024, 128);
        block[at] = r.sample;
        EXPECT_EQ(condition(block, form), r.clip)
            << "form " << form << " sample " << int(r.sample) << " at " << at;
      }
    }
  }
}

TEST_F(Conditioning, TheFormsDifferenceTheRawBytesFromXZero) {
  const bytes block = {10, 20, 50, 40, 40, 255, 0};
  window.fill(128);  // w / 128 = 1: the values themselves
  condition(block, 0);
  EXPECT_EQ(out(7), (values{-118, -108, -78, -88, -88, 127, -128}));
  condition(block, 1);
  EXPECT_EQ(out(7), (values{0, 10, 30, -10, 0, 215, -255}));
  condition(block, 2);
  // x[1] - x[0] at i = 1, then x[i] - 2 x[i-1] + x[i-2].
  EXPECT_EQ(out(7), (values{0, 10, 20, -40, 10, 215, -470}));
}

TEST_F(Conditioning, NothingCarriesFromOneBlockToTheNext) {
  condition({0, 255, 0, 255}, 2);
  condition({100, 100, 100, 100}, 2);
  EXPECT_EQ(out(4), values(4, 0));
}

// y = (d * w) >> 7, the floor; the low 16 bits are stored without saturation.
TEST_F(Conditioning, ProductShiftAndWrap) {
  struct row {
    const char* what;
    int16_t form;
    bytes block;
    int16_t coefficient;  // of the last sample
    int16_t last;         // fft_data of the last sample
  };
  const row rows[] = {
      {"form 0 at 0: d = -128, p = -4194176", 0, {0}, 32767, -32767},
      {"form 0 at 255: d = 127", 0, {255}, 32767, 32511},
      {"form 1 from 0 to 255: y = 65278", 1, {0, 255}, 32767, -258},
      {"form 1 from 255 to 0: y = -65279", 1, {255, 0}, 32767, 257},
      {"form 2 at its extreme: d = -510, y = -130557", 2, {0, 255, 0}, 32767, 515},
      {"d = -1 rounds down", 0, {127}, 100, -1},
      {"a coefficient of 0", 1, {0, 255}, 0, 0},
  };
  for (const row& r : rows) {
    window[r.block.size() - 1] = r.coefficient;
    condition(r.block, r.form);
    EXPECT_EQ(output[r.block.size() - 1], r.last) << r.what;
    window.fill(32767);
  }
}

// The vector loops against the plain ones, value for value and flag for flag, at
// lengths that leave every tail, over samples that often sit at the limits and
// coefficients across their whole range.
TEST_F(Conditioning, EveryPathStoresTheSameValues) {
  std::mt19937 random(9);
  std::uniform_int_distribution<int> byte(0, 255), coefficient(0, 32767), rare(0, 99);
  for (int n : {1, 2, 3, 8, 15, 16, 17, 18, 31, 33, 64, 1000, 1024, 2048}) {
    for (int16_t form : {0, 1, 2}) {
      for (int trial = 0; trial < 20; ++trial) {
        bytes block(n, 128);
        if (trial % 2 == 0) {
          for (uint8_t& x : block) {
            const int r = rare(random);
            x = r < 4 ? 0 : r < 8 ? 255 : uint8_t(byte(random));
          }
        } else {
          // One limit sample anywhere in the register, or none.
          std::uniform_int_distribution<int> position(0, n - 1);
          block[position(random)] = trial % 4 == 1 ? 0 : 254;
        }
        for (int i = 0; i < n; ++i) window[i] = trial == 0 ? 32767 : int16_t(coefficient(random));

        core::settings.gain_differences = form;
        const int16_t plain_clip = conditioning::condition_block_plain(block.data(), n);
        const values plain = out(n);
        output.fill(0x5A5A);
        const int16_t clip = conditioning::condition_block(block.data(), n);
        ASSERT_EQ(clip, plain_clip) << "N " << n << " form " << form << " trial " << trial;
        ASSERT_EQ(out(n), plain) << "N " << n << " form " << form << " trial " << trial;
      }
    }
  }
}

}  // namespace
