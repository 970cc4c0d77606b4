// SPDX-License-Identifier: MIT
// The converter's arithmetic, and naming a source: what opens, what does not and
// the one line that says why.
#include <gtest/gtest.h>

#include "host/sources_signal.h"

namespace {

using host::sources::to_sample;
using sources_test::opened;

// Pins down the rounding of to_sample() and the wording of every refusal that open() gives here.
// The converter tests call to_sample() directly, while the name tests go through open(), either by
// hand or through the opened helper, and look at the input it fills in and the error it writes.
// Sources share one global slot: opening a second replaces the first, and close() may follow a
// failed open or another close. Error texts are compared whole, so changing a message means
// changing it here too.
struct conversion {
  double x;
  int sample;
};

// The expected codes follow 128 + 127.5 * x, rounded to the nearest integer with halves to even,
// then limited to 0..255. For example 126 / 127.5 gives 254 exactly, and -127.4 / 127.5 gives 0.6,
// which rounds to 1.
TEST(SourcesConverter, MapsFullScaleOntoTheEightBitRange) {
  // The huge and infinite inputs need limiting while still floating point, because converting a
  // double that is out of range to an integer is undefined in C++.
  const conversion cases[] = {
      {0.0, 128},
      {1.0, 255},           // 255.5, limited
      {-1.0, 0},            // 0.5, a half that rounds to the even 0
      {2.0, 255},           // beyond full scale: the limits
      {-2.0, 0},
      {1e300, 255},
      {-1e300, 0},
      {HUGE_VAL, 255},
      {-HUGE_VAL, 0},
      {NAN, 128},           // a broken sample is heard as silence
      {1 / 127.5, 129},     // one step
      {-1 / 127.5, 127},
      {0.5 / 127.5, 128},   // 128.5: the half rounds to the even 128
      {1.5 / 127.5, 130},   // 129.5: to 130
      {0.49 / 127.5, 128},
      {0.51 / 127.5, 129},
      {126.0 / 127.5, 254},
      {-127.0 / 127.5, 1},
      {-127.4 / 127.5, 1},  // 0.6
  };
  for (const conversion& c : cases) EXPECT_EQ(to_sample(c.x), c.sample) << "x = " << c.x;
}

TEST(SourcesConverter, IsMonotonicAndSymmetricAboutTheMidpoint) {
  // Zero is the lowest code, so the first comparison, at x = -1.5, holds for any legal sample.
  int last = 0;
  // Steps of 1/2000 move the result by about 0.064 of a code, so every code is visited several
  // times and a step backwards anywhere would show. The range runs to 1.5 either way to take in
  // the limited part.
  for (int i = -3000; i <= 3000; ++i) {
    double x = i / 2000.0;
    int s = to_sample(x);
    EXPECT_GE(s, last) << x;
    last = s;
    // Halves to even treat x and -x alike (256 is even), halves included.
    if (std::fabs(x) < 1) {
      // At x = 0.5 the codes are 192 (from 191.75) and 64 (from 64.25), which add up to 256. The
      // ends are left out because limiting breaks the symmetry there: 1.0 gives 255 and -1.0 gives
      // 0.
      EXPECT_EQ(s + to_sample(-x), 256) << x;
    }
  }
}

TEST(SourceNames, MalformedNamesFailWithOneLineThatNamesThem) {
  // This list closes the message for a name of no known kind, including one that differs only in
  // case or by a leading space.
  const std::string all =
      "the sources are capture, capture:NAME, file:PATH, raw:PATH, tone:FREQ[,LEVEL], "
      "noise[,LEVEL], sweep:F1-F2[,SECONDS], demo, silence";
  const std::string frequency = "the frequency must be a number of Hz above 0 (tone:FREQ[,LEVEL])";
  const std::string tone_level = "the level must be a number of dB (tone:FREQ[,LEVEL])";
  const std::string noise_level = "the level must be a number of dB (noise[,LEVEL])";
  // Expected when no hyphen separates two numbers. The hyphen in 1e-3 belongs to the exponent and
  // the one in -20 is a leading sign, so neither counts as the separator.
  const std::string two = "a sweep needs two frequencies (sweep:F1-F2[,SECONDS])";
  // Expected once a separator is found but either side is no positive number: 20--200 splits into
  // 20 and -200, and the second is refused.
  const std::string sweep_hz =
      "the frequencies must be numbers of Hz above 0 (sweep:F1-F2[,SECONDS])";
  const std::string period =
      "the period must be a number of seconds above 0 (sweep:F1-F2[,SECONDS])";
  const struct {
    const char* source_name;
    std::string why;
  } cases[] = {
      {"hum", "unknown source (" + all + ")"},
      {"Tone:1000", "unknown source (" + all + ")"},
      {" tone:1000", "unknown source (" + all + ")"},
      {"tone", "a tone needs a frequency: tone:FREQ[,LEVEL]"},
      {"tone,1000", "a tone needs a frequency: tone:FREQ[,LEVEL]"},
      {"tone:", frequency},
      {"tone:abc", frequency},
      {"tone:1000Hz", frequency},
      {"tone:0", frequency},
      {"tone:-440", frequency},
      {"tone:inf", frequency},
      {"tone:nan", frequency},
      {"tone:0x100", frequency},
      {"tone: 1000", frequency},
      {"tone:.", frequency},
      {"tone:1e", frequency},
      {"tone:1e+", frequency},
      {"tone:1e400", frequency},
      {"tone:++1000", frequency},
      {"tone:+-1000", frequency},
      {"tone:1000,1e-", tone_level},
      {"tone:1000,", tone_level},
      {"tone:1000,loud", tone_level},
      {"tone:1000,-6dB", tone_level},
      {"tone:1000,-6,3", tone_level},
      {"noise,", noise_level},
      {"noise,x", noise_level},
      {"noise:-20", noise_level},
      {"sweep", two},
      {"sweep:5", two},
      {"sweep:20", two},
      {"sweep:1e-3", two},
      {"sweep:20-", sweep_hz},
      {"sweep:-20", two},
      {"sweep:x-200", sweep_hz},
      {"sweep:20-x", sweep_hz},
      {"sweep:0-200", sweep_hz},
      {"sweep:20--200", sweep_hz},
      {"sweep:20-200,", period},
      {"sweep:20-200,0", period},
      {"sweep:20-200,-1", period},
      {"sweep:20-200,soon", period},
      {"demo,1", "demo takes no arguments"},
      {"demo:", "demo takes no arguments"},
      {"silence:1", "silence takes no arguments"},
      {"file:", "a file source needs a file name: file:PATH"},
      {"file", "a file source needs a file name: file:PATH"},
      {"raw:", "a raw source needs a file name: raw:PATH"},
      {"file:/nonexistent/missing.wav", "No such file or directory"},
      {"raw:/nonexistent/missing.raw", "No such file or directory"},
      {"file:/", "Is a directory"},
      {"raw:/", "Is a directory"},
      {"raw:/dev/null", "not a regular file or a FIFO"},
      {"file:/dev/null", "not a regular file or a FIFO"},
      {"capture:", "expected capture or capture:NAME"},
      {"capture,x", "expected capture or capture:NAME"},
  };
  for (const auto& c : cases) {
    pc::sound_card::input in;
    // A non-null value put here beforehand makes the null check below mean something: only open()
    // can have cleared it.
    in.context = &in;  // a failed open leaves nothing behind
    std::string error;
    EXPECT_FALSE(host::sources::open(c.source_name, {}, &in, &error)) << c.source_name;
    // The name comes first, then a colon and the reason, so one line tells which source failed and
    // why.
    EXPECT_EQ(error, std::string(c.source_name) + ": " + c.why);
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(in.context, nullptr) << c.source_name;
    EXPECT_EQ(in.read, nullptr) << c.source_name;
    host::sources::close();
  }
  std::string error;
  pc::sound_card::input in;
  // An empty name would leave nothing before the colon, so the message shows a placeholder in its
  // place.
  EXPECT_FALSE(host::sources::open("", {}, &in, &error));
  EXPECT_EQ(error, "(no source): unknown source (" + all + ")");
}

TEST(SourceNames, WellFormedNamesOpen) {
  // These sit close to the refused spellings: a bare leading or trailing point, a signed level and
  // an exponent of either case all parse. In sweep:1e-1-1e4,1 the second hyphen is the separator,
  // giving 0.1 Hz to 10000 Hz.
  for (const char* source_name : {"tone:1000", "tone:1000,-3", "tone:1000,+3", "tone:1e3,0", "tone:0.5",
                           "tone:.5", "tone:500.", "tone:1E+3,-.5",
                           "noise", "noise,-30", "noise,0", "sweep:20-20000",
                           "sweep:20000-20,2.5", "sweep:1e-1-1e4,1", "sweep:440-440", "demo",
                           "silence"}) {
    opened source(source_name);
    EXPECT_TRUE(source.ok) << source_name << ": " << source.error;
    // Stops at once if there is no read function, since a source without one has nothing else
    // worth checking.
    ASSERT_NE(source.in.read, nullptr);
    EXPECT_NE(source.in.skip, nullptr);
    EXPECT_NE(source.in.set_rate, nullptr);
    EXPECT_EQ(source.in.available, nullptr) << "generated sources run on demand";
    EXPECT_EQ(source.in.flush, nullptr);
    EXPECT_FALSE(host::sources::at_end());
  }
}

TEST(SourceNames, OnlyCaptureIsLive) {
  // The answer depends on the name alone; no source is opened in this test. Whatever follows the
  // colon may contain spaces.
  for (const char* source_name : {"capture", "capture:Monitor", "capture:Monitor of Null Output"})
    EXPECT_TRUE(host::sources::is_live(source_name)) << source_name;
  // The word capture must be the whole name or stand before the colon, in lower case; as a file
  // name or the start of a longer word it does not count.
  for (const char* source_name : {"file:capture.wav", "raw:capture", "tone:1000", "noise", "sweep:1-2",
                           "demo", "silence", "captured", "Capture", ""})
    EXPECT_FALSE(host::sources::is_live(source_name)) << source_name;
}

TEST(SourceNames, ALiveInputIsRefusedWithFast) {
  host::sources::open_options fast;
  fast.fast = true;
  for (const char* source_name : {"capture", "capture:Monitor"}) {
    opened source(source_name, fast);
    EXPECT_FALSE(source.ok);
    EXPECT_EQ(source.error, std::string(source_name) +
                                ": a live input runs on its own clock and cannot be used with --fast");
  }
}

TEST(SourceNames, OpeningAgainReplacesTheSourceBefore) {
  pc::sound_card::input first, second;
  std::string error;
  ASSERT_TRUE(host::sources::open("tone:1000,0", {}, &first, &error));
  // Opened without closing the tone first. A full-scale tone would leave 128 within a few samples,
  // so 64 equal samples show that the new source is the one heard.
  ASSERT_TRUE(host::sources::open("silence", {}, &second, &error));
  auto s = sources_test::read(second, 64);
  EXPECT_EQ(s, std::vector<uint8_t>(64, 128));
  host::sources::close();
  host::sources::close();  // closing twice is harmless
}

}  // namespace

// A name comes from the command line: what it holds must not reach the terminal
// as control characters, nor fill the screen.
TEST(SourceNames, ANameInAnErrorIsEscapedAndShortened) {
  // The first name holds an escape character and a bell, each shown as a backslash, x and two
  // upper-case hex digits. The second is cut after 60 characters: the prefix takes 17, so 43 of
  // the 200 x's remain before the dots.
  const struct {
    std::string source_name;
    std::string shown;
  } cases[] = {
      {"file:/nonexistent/\x1b[2Jred\a.wav", "file:/nonexistent/\\x1B[2Jred\\x07.wav"},
      {"raw:/nonexistent/" + std::string(200, 'x'),
       "raw:/nonexistent/" + std::string(60 - 17, 'x') + "..."},
  };
  for (const auto& c : cases) {
    pc::sound_card::input in;
    std::string error;
    EXPECT_FALSE(host::sources::open(c.source_name, {}, &in, &error));
    EXPECT_EQ(error, c.shown + ": No such file or directory");
  }
}
