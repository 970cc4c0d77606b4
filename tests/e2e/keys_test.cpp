// SPDX-License-Identifier: MIT
// The running program's keys and files as a user sees them: the settings saved
// with S and read at start-up, freeze mode with its cursor, readout and spectrum
// export, the header pages.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/image.h"
#include "e2e/run.h"

namespace {

namespace fs = std::filesystem;

const std::string banner = "You have been using Vuly v.4(SB)\n";

// A headless, fast run in dir with the given arguments.
e2e::result run_in(const std::string& dir, std::vector<std::string> args) {
  e2e::options opt;
  opt.cwd = dir;
  args.insert(args.begin(), {"--headless", "--fast"});
  return e2e::run(args, opt);
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Keys, SSavesTheSettingsAsTheyStand) {
  const std::string dir = e2e::temp_dir();
  // Switches, then keys: 2048 points, Blackman, log frequency axis, 6 dB/octave,
  // decay on and faster, log amplitude one step down.
  e2e::result r = run_in(dir, {"--source=silence", "-F2048", "-W2", "-LF", "-G6",
                               "--keys=@2 D + y Up S Enter @2 q"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(e2e::read_file(dir + "/VULY.INI"),
            "Sample rate: 44100\n"
            "FFT length: 2048\n"
            "Window function: 2\n"
            "Log freq scale: 1\n"
            "Log amp scale: 1\n"
            "Base db: 7\n"
            "Top db: 1\n"
            "Max amp: 1\n"
            "DB/octave gain: 6\n"
            "Reference frequency: 1000\n"
            "Base frequency: 21.5332\n"
            "Frequency factor: 1\n"
            "Decay mode: 1\n"
            "Decay factor: 0.9025\n"
            "\n"
            "Background color: 0,0,20\n"
            "Clipping warning color: 20,0,0\n"
            "Graph color: 30,35,60\n"
            "Tick mark color: 40,40,40\n"
            "Axis label color: 50,20,45\n"
            "Border color: 40,40,40\n"
            "Text color: 55,55,25\n"
            "Cursor upper color: 63,63,63\n"
            "Cursor lower color: 55,55,55\n");
}

TEST(Keys, TheSettingsFileIsReadAtStartUpAndTheSwitchesWin) {
  const std::string dir = e2e::temp_dir();
  e2e::write_file(dir + "/VULY.INI",
                  "sample rate: 8000\nFFT length: 300\nMax amp: 7\nGraph color: 1,2\n");
  e2e::result r = run_in(dir, {"--source=silence", "-S11025", "--keys=@1 S Enter q"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string saved = e2e::read_file(dir + "/VULY.INI");
  EXPECT_NE(saved.find("Sample rate: 11025\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("FFT length: 256\n"), std::string::npos) << "normalised\n" << saved;
  EXPECT_NE(saved.find("Max amp: 2\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Graph color: 1,2,60\n"), std::string::npos) << saved;
}

TEST(Keys, ANameTypedInCapitalsFindsTheFileWhateverItsCase) {
  const std::string dir = e2e::temp_dir();
  // The S prompt stores capitals: the file is MYSET.INI.
  e2e::result first = run_in(dir, {"--source=silence",
                                   "--keys=@1 w S Backspace Backspace Backspace Backspace Backspace "
                                   "Backspace Backspace Backspace \"myset.ini\" Enter q"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  ASSERT_EQ(names_in(dir), std::vector<std::string>{"MYSET.INI"});
  // Named in small letters, it is read, and saving writes it again, not a second file.
  e2e::result second = run_in(dir, {"myset.ini", "--source=silence", "--keys=@1 w S Enter q"});
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"MYSET.INI"});
  EXPECT_NE(e2e::read_file(dir + "/MYSET.INI").find("Window function: 2\n"), std::string::npos);
}

TEST(Keys, SavingIntoAMissingFolderWritesNothingAndGoesOn) {
  const std::string dir = e2e::temp_dir();
  e2e::result r = run_in(dir, {"--source=silence", "--keys=@1 S \"\\NODIR\\X.INI\" Enter x q"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(banner), std::string::npos);
  EXPECT_TRUE(names_in(dir).empty());
}

// A block of two tones and some noise, 8-bit unsigned, and what a double-precision
// transform makes of its first 1024 samples through the rectangular window.
struct known_block {
  std::string bytes;
  std::vector<double> re, im;
};

known_block make_block() {
  known_block b;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-3, 3);
  for (int i = 0; i < 4096; ++i) {
    const double t = i / 44100.0;
    const double v = 50 * std::sin(2 * std::numbers::pi * 1000 * t) +
                     20 * std::cos(2 * std::numbers::pi * 5000 * t) + noise(random);
    b.bytes.push_back(char(uint8_t(128 + std::lround(v))));
  }
  const int n = 1024;
  for (int k = 0; k < n / 2; ++k) {
    double re = 0, im = 0;
    for (int i = 0; i < n; ++i) {
      // The rectangular window's coefficient is 32767, and the product loses 7 bits.
      const double y = std::floor((uint8_t(b.bytes[size_t(i)]) - 128) * 32767 / 128.0);
      const double a = 2 * std::numbers::pi * k * i / n;
      re += y * std::cos(a);
      im -= y * std::sin(a);
    }
    b.re.push_back(2 * re / n);
    b.im.push_back(k == 0 ? 0 : 2 * im / n);
  }
  return b;
}

TEST(Keys, AFrozenBlockIsExportedAsItsTransform) {
  const std::string dir = e2e::temp_dir();
  const known_block block = make_block();
  e2e::write_file(dir + "/block.raw", block.bytes);
  e2e::result r = run_in(dir, {"--source=raw:block.raw", "-W6", "--screenshot=frozen.png",
                               "--keys=@1 Space L K K Enter \"spectrum.txt\" Enter x q"});
  ASSERT_EQ(r.exit_code, 0) << r.err;

  std::istringstream lines(e2e::read_file(dir + "/SPECTRUM.TXT"));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    double frequency = 0;
    int re = 0, im = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf\t%d\t%d", &frequency, &re, &im), 3) << line;
    char want[32];
    std::snprintf(want, sizeof want, "%f", count * 44100.0 / 1024);
    EXPECT_EQ(line.substr(0, line.find('\t')), want);
    EXPECT_NEAR(re, block.re[size_t(count)], 7) << "bin " << count;
    EXPECT_NEAR(im, block.im[size_t(count)], 7) << "bin " << count;
  }
  EXPECT_EQ(count, 512);

  // The cursor stands on bin 12 in column 76: the cursor colours over the bar and
  // above it, the readout box in the text colour.
  e2e::image img = e2e::read_png(dir + "/frozen.png");
  ASSERT_TRUE(img.ok());
  const uint32_t upper = e2e::dac_rgb(63, 63, 63), lower = e2e::dac_rgb(55, 55, 55);
  EXPECT_EQ(img.at(76, 100), upper);
  EXPECT_EQ(img.at(76, 380), lower);
  for (int y = 100; y <= 380; ++y) {
    const uint32_t c = img.at(76, y);
    ASSERT_TRUE(c == upper || c == lower) << y;
  }
  int text_pixels = 0;
  for (int y = 22; y <= 70; ++y)
    for (int x = 0; x <= 160; ++x) text_pixels += img.at(x, y) == e2e::dac_rgb(55, 55, 25);
  EXPECT_GT(text_pixels, 200) << "the readout is shown";
}

TEST(Keys, ExportingIntoAMissingFolderWritesNothingAndStaysFrozen) {
  const std::string dir = e2e::temp_dir();
  e2e::result r = run_in(dir, {"--source=tone:1000", "--screenshot=s.png",
                               "--keys=@1 Space Enter \"NODIR\\S.TXT\" Enter x q"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"s.png"});
}

TEST(Keys, TheHeaderPagesComeInTurn) {
  // Information, help page 1, help page 2, information: the header of each.
  std::vector<std::vector<uint32_t>> headers;
  for (const char* keys : {"@1 q", "@1 H q", "@1 ? ? q", "@1 / h ? q"}) {
    const std::string dir = e2e::temp_dir();
    e2e::result r = run_in(dir, {"--source=silence", "--screenshot=s.png", std::string("--keys=") + keys});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    e2e::image img = e2e::read_png(dir + "/s.png");
    ASSERT_TRUE(img.ok());
    std::vector<uint32_t> header;
    for (int y = 0; y < 94; ++y)
      for (int x = 0; x < 640; ++x) header.push_back(img.at(x, y));
    headers.push_back(header);
  }
  EXPECT_NE(headers[0], headers[1]);
  EXPECT_NE(headers[1], headers[2]);
  EXPECT_NE(headers[0], headers[2]);
  EXPECT_EQ(headers[0], headers[3]);
}

TEST(Keys, ASigtermAtAPromptCancelsItAndEndsTheProgramNormally) {
  // The prompt waits for keys that come only after eight seconds; the program is
  // asked to end after one: the prompt is cancelled (Esc), nothing is written,
  // and the shut-down is the normal one.
  const std::string dir = e2e::temp_dir();
  e2e::options opt;
  opt.cwd = dir;
  opt.terminate_after_ms = 1000;
  opt.timeout_ms = 20000;
  const auto start = std::chrono::steady_clock::now();
  e2e::result r = e2e::run({"--headless", "--source=silence", "--screenshot=s.png",
                            "--keys=@2 S wait:8000 \"X.INI\" Enter q"},
                           opt);
  const auto lasted = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(banner), std::string::npos);
  EXPECT_LT(lasted, std::chrono::seconds(6)) << "it did not wait for the script's keys";
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"s.png"});
}

TEST(Keys, AMessageThatRunsItsThreeSecondsIsNoStall) {
  // In real time, "Unable to open" stays for 3 s with no key: the program waits
  // on the clock after its last block came, which is no block that never comes.
  const std::string dir = e2e::temp_dir();
  e2e::options opt;
  opt.cwd = dir;
  e2e::result r = e2e::run({"--headless", "--source=silence",
                            "--keys=@2 S \"\\NODIR\\X.INI\" Enter wait:3500 q"},
                           opt);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
