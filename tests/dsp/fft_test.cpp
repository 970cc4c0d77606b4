// SPDX-License-Identifier: MIT
// The fixed-point real FFT: its tables, the transform against the discrete Fourier
// transform, the layout of the bins, the figures of single tones and constant
// blocks, the wrap of the separation pass, the vector path against the plain one
// value for value, and the allocation failures.
#include "dsp/fft.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "capture/capture.h"
#include "dsp/fft_avx2.h"
#include "dsp/fft_plain.h"
#include "dsp/window.h"
#include "platform/api/dos.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory.h"
#include "platform/pc/sound_card.h"
#include "screen/graphics.h"
#include "settings/settings.h"
#include "support/analyser.h"

namespace {

constexpr int lengths[] = {8, 16, 32, 64, 128, 256, 512, 1024, 2048};

using block = std::vector<int16_t>;

class Fft : public analyser::PoweredOn {
 protected:

  // A length change as the keyboard command makes it.
  static void use_length(int n) {
    fft::reset();
    fft::build_fft_tables(int16_t(n));
  }

  // Bin k of a transformed block, found as every reader finds it.
  static std::pair<int, int> bin(const block& x, int k) {
    const int p = fft::BitReversed[k];
    return {x[p], x[p + 1]};
  }
};

// How far a bin may lie from (2/N) X[k]: every pass truncates, so the error grows
// by about half a unit per pass.
double tolerance(int n) { return 2 + std::log2(n) / 2; }

// 2 * rev(m) over log2(N/2) bits, written out bit by bit.
int twice_reversed(int m, int n) {
  int r = 0;
  for (int bit = 1; bit < n / 2; bit <<= 1) r = (r << 1) | ((m & bit) ? 1 : 0);
  return 2 * r;
}

TEST_F(Fft, TablesForEightAndSixteen) {
  use_length(8);
  EXPECT_EQ(fft::fft_table_length, 8);
  EXPECT_EQ(block(fft::SinTable, fft::SinTable + 8),
            (block{0, -32768, -32768, 0, -23170, -23170, -23170, 23170}));
  EXPECT_EQ(block(fft::BitReversed, fft::BitReversed + 4), (block{0, 4, 2, 6}));

  use_length(16);
  EXPECT_EQ(block(fft::BitReversed, fft::BitReversed + 8), (block{0, 8, 4, 12, 2, 10, 6, 14}));
}

TEST_F(Fft, EveryLengthsTablesHoldItsAnglesBitReversed) {
  for (int n : lengths) {
    use_length(n);
    for (int m = 0; m < n / 2; ++m) {
      const int p = fft::BitReversed[m];
      ASSERT_EQ(p, twice_reversed(m, n)) << "N " << n << " m " << m;
      // Pair m is (-sin, -cos) of m * 2pi / N in Q15: on the unit circle to within
      // the rounding of each part.
      const double a = 2 * std::numbers::pi * m / n;
      EXPECT_NEAR(fft::SinTable[p], -32768 * std::sin(a), 0.5) << "N " << n << " m " << m;
      if (!(n == 2048 && m == 1023)) {
        EXPECT_NEAR(fft::SinTable[p + 1], -32768 * std::cos(a), 0.5) << "N " << n << " m " << m;
      }
    }
  }
}

TEST_F(Fft, ACosineThatRoundsToPlus32768IsStoredInSixteenBits) {
  use_length(2048);
  EXPECT_EQ(fft::SinTable[fft::BitReversed[1023] + 1], -32768);  // floor(32768.35)
  EXPECT_EQ(fft::SinTable[fft::BitReversed[1] + 1], -32768);      // floor(-32767.35)
  EXPECT_EQ(fft::SinTable[fft::BitReversed[512]], -32768);        // sin(pi/2)
}

TEST_F(Fft, FreeingLeavesNoTables) {
  use_length(256);
  fft::free_fft_tables();
  EXPECT_EQ(fft::fft_table_length, 0);
  EXPECT_EQ(fft::SinTable, nullptr);
  EXPECT_EQ(fft::BitReversed, nullptr);
}

TEST_F(Fft, ConstantBlocksGiveBinZeroOnly) {
  struct row {
    int16_t value;
    int16_t bin_zero;
  };
  // 2 * 20000 wraps in the 16-bit store of bin 0.
  const row rows[] = {{0, 0}, {5000, 10000}, {-5000, -10000}, {20000, -25536}};
  for (int n : lengths) {
    use_length(n);
    for (const row& r : rows) {
      block x(n, r.value);
      fft::real_fft(x.data());
      EXPECT_EQ(bin(x, 0), std::make_pair(int(r.bin_zero), 0)) << "N " << n << " value " << r.value;
      for (int k = 1; k < n / 2; ++k)
        ASSERT_EQ(bin(x, k), std::make_pair(0, 0)) << "N " << n << " value " << r.value << " k " << k;
    }
  }
}

TEST_F(Fft, ToneOnBinNOverEightHasItsAmplitude) {
  for (int n : lengths) {
    use_length(n);
    const int k = n / 8;
    block cosine(n), sine(n);
    for (int i = 0; i < n; ++i) {
      const double a = 2 * std::numbers::pi * k * i / n;
      cosine[i] = int16_t(std::lround(10000 * std::cos(a)));
      sine[i] = int16_t(std::lround(10000 * std::sin(a)));
    }
    fft::real_fft(cosine.data());
    fft::real_fft(sine.data());
    EXPECT_EQ(bin(cosine, k), std::make_pair(9999, 0)) << "N " << n;
    EXPECT_EQ(bin(sine, k), std::make_pair(-1, -10000)) << "N " << n;
  }
}

// Through a change of length, each length's tones are found through its own table
// and nowhere else: the layout is that of the tables in force.
TEST_F(Fft, EachLengthIsLaidOutByItsOwnBitReversed) {
  for (int n : {1024, 8, 2048, 64, 16, 512, 32, 256, 128}) {
    use_length(n);
    for (int k : {1, n / 8, n / 2 - 1}) {
      block x(n);
      for (int i = 0; i < n; ++i)
        x[i] = int16_t(std::lround(8000 * std::cos(2 * std::numbers::pi * k * i / n)));
      fft::real_fft(x.data());
      for (int b = 0; b < n / 2; ++b) {
        const auto [re, im] = bin(x, b);
        ASSERT_NEAR(re, b == k ? 8000 : 0, tolerance(n)) << "N " << n << " k " << k << " bin " << b;
        ASSERT_NEAR(im, 0, tolerance(n)) << "N " << n << " k " << k << " bin " << b;
      }
    }
  }
}

TEST_F(Fft, RandomBlocksFollowTheDiscreteFourierTransform) {
  std::mt19937 random(1);
  std::uniform_int_distribution<int> sample(-12000, 12000);
  for (int n : {8, 16, 64, 256, 1024, 2048}) {
    use_length(n);
    for (int trial = 0; trial < 4; ++trial) {
      block x(n);
      for (int16_t& v : x) v = int16_t(sample(random));
      const block input = x;
      fft::real_fft(x.data());
      for (int k = 0; k < n / 2; ++k) {
        double re = 0, im = 0;
        for (int i = 0; i < n; ++i) {
          const double a = 2 * std::numbers::pi * double(k) * i / n;
          re += input[i] * std::cos(a);
          im -= input[i] * std::sin(a);
        }
        const auto [got_re, got_im] = bin(x, k);
        ASSERT_NEAR(got_re, 2 * re / n, tolerance(n)) << "N " << n << " k " << k;
        ASSERT_NEAR(got_im, k == 0 ? 0 : 2 * im / n, tolerance(n)) << "N " << n << " k " << k;
      }
    }
  }
}

// The separation's sums carry 17 bits, so Sim*c - Dre*s and Sim*s + Dre*c can pass
// 2^31: the 32-bit registers wrap, and the 16-bit stores come out as the exact
// arithmetic gives them.
TEST(FftSeparation, ExtremeSumsWrapInThirtyTwoBits) {
  struct row {
    int16_t h1_re, h1_im, h2_re, h2_im, s, c;
    int16_t out[4];  // x[P], x[P+1], x[Q], x[Q+1]
  };
  const row rows[] = {
      {-32768, 32767, 32767, 32767, -23170, -23170, {-19198, 0, 19196, 0}},    // T1 ~ -3.04e9
      {32767, 32767, -32768, 32767, -23170, -23170, {-1, 19197, -1, 19197}},   // T2 ~ -3.04e9
      {12345, -32768, -32768, -32768, -32768, 0, {-32768, -32768, 12345, -32768}},  // T2 = 2^31
      {1000, -2000, 300, 400, -12540, -30274, {-223, -1218, 1523, 1182}},
  };
  for (const row& r : rows) {
    int16_t x[4] = {r.h1_re, r.h1_im, r.h2_re, r.h2_im};
    fft::plain::separate(x, 0, 2, r.s, r.c);
    EXPECT_EQ(block(x, x + 4), block(r.out, r.out + 4)) << r.h1_re << " " << r.h1_im;
  }
}

TEST(FftSeparation, TheMiddleBinEndsAsItsConjugate) {
  // P = Q: H1 = H2, so Dre = Dim = 0 and the element becomes (T1 + R, I).
  int16_t x[2] = {1000, 300};
  fft::plain::separate(x, 0, 0, -32768, 0);  // angle pi/2
  // Sre 2000, Sim 600: T1 = (600 * 0) >> 15 = 0, R = 1000, T2 = -600, I = -300.
  EXPECT_EQ(x[0], 1000);
  EXPECT_EQ(x[1], -300);
}

// ---- The vector path against the plain one -----------------------------------

class FftVectorPath : public Fft {
 protected:
  void SetUp() override {
    Fft::SetUp();
    if (!fft::avx2::supported()) GTEST_SKIP() << "no AVX2 path here (no AVX2, or VULY_PLAIN)";
  }

  // Uniform over the whole 16-bit range, or drawn from its extremes only.
  static block random_block(std::mt19937& random, int n, bool extremes) {
    static constexpr int16_t edges[] = {-32768, -32767, 32767, 32766, 0, -1, 1};
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::uniform_int_distribution<int> edge(0, std::size(edges) - 1);
    block x(n);
    for (int16_t& v : x) v = extremes ? edges[edge(random)] : int16_t(any(random));
    return x;
  }
};

TEST_F(FftVectorPath, StoresTheSameValuesAsThePlainTransformAtEveryLength) {
  std::mt19937 random(7);
  for (int n : lengths) {
    use_length(n);
    for (int trial = 0; trial < 300; ++trial) {
      const block input = random_block(random, n, trial % 3 == 0);
      block plain = input, fast = input;
      fft::plain::real_fft(plain.data());
      fft::real_fft(fast.data());
      ASSERT_EQ(fast, plain) << "N " << n << " trial " << trial;
    }
  }
}

// Each pass on its own from arbitrary values, so that the separation sees sums far
// beyond those a transformed block leaves it. The lengths take each arrangement of
// the stages: with and without pairs of long stages, ending at h = 16 or at 32.
TEST_F(FftVectorPath, EachPassMatchesOnFullScaleInput) {
  std::mt19937 random(11);
  for (int n : {32, 64, 128, 256, 512, 2048}) {
    use_length(n);
    for (int trial = 0; trial < 200; ++trial) {
      const block input = random_block(random, n, trial % 2 == 0);
      block plain = input, fast = input;
      fft::plain::complex_stages(plain.data());
      fft::avx2::complex_stages(fast.data());
      ASSERT_EQ(fast, plain) << "stages, N " << n << " trial " << trial;
      plain = input;
      fast = input;
      fft::plain::separation(plain.data());
      fft::avx2::separation(fast.data());
      ASSERT_EQ(fast, plain) << "separation, N " << n << " trial " << trial;
    }
  }
}

// ---- Allocation failures ---------------------------------------------------

// The message goes to standard output; the death test reads standard error.
void build_with_output_on_stderr(int16_t length) {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  fft::build_fft_tables(length);
}

TEST_F(Fft, AllocationFailuresEndTheProgramWithTheirMessage) {
  pc::memory::fail_heap_after(0);
  EXPECT_EXIT(build_with_output_on_stderr(1024), testing::ExitedWithCode(1),
              "^Error allocating memory for Sine table\\.\n$");
  pc::memory::fail_heap_after(1);
  EXPECT_EXIT(build_with_output_on_stderr(1024), testing::ExitedWithCode(1),
              "^Error allocating memory for BitReversed\\.\n$");
}

// A length change fails while the screen is open and the card records: capture
// stops and the screen closes before the message, so that it reaches the text
// console and no handler outlives the program.
TEST_F(Fft, AFailureAtALengthChangeStopsCaptureAndClosesTheScreenFirst) {
  const auto run = [] {
    analyser::power_on();
    analyser::install_shutdown();
    pc::sound_card::input silence;
    silence.read = [](void*, uint8_t* out, size_t n) { std::memset(out, 128, n); };
    silence.skip = [](void*, size_t) {};
    silence.set_rate = [](void*, double) {};
    pc::sound_card::init({.fast = true}, silence);
    analyser::allocate_buffers(2048);
    windowing::build_window_table(core::settings.window_function, core::settings.fft_length,
                                  core::gaussian_alpha, windowing::window_table);
    fft::build_fft_tables(core::settings.fft_length);
    int driver = graphics::VGA, mode = graphics::VGAHI;
    graphics::initgraph(&driver, &mode, "");
    capture::start_capture();

    std::atexit([] {
      const int irq5_masked = (dos::port_in(0x21) & 0x20) != 0;
      std::fprintf(stderr, "at exit: capture %d, screen %d, IRQ 5 masked %d\n",
                   int(capture::capture_running()), int(graphics::graphics_open()), irq5_masked);
    });
    fft::free_fft_tables();
    pc::memory::fail_heap_after(1);
    build_with_output_on_stderr(512);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(1),
              "^Error allocating memory for BitReversed\\.\nat exit: capture 0, screen 0, IRQ 5 masked 1\n$");
}

}  // namespace
