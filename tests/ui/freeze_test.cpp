// SPDX-License-Identifier: MIT
// Freeze mode: entering and leaving, the cursor keys with the axis following
// them, the cursor line, the readout and the spectrum export.
#include "ui/freeze.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/analyser.h"
#include "support/case_name.h"
#include "ui/keyboard_commands.h"

namespace {

using core::settings;
using analyser::shows;
using analyser::status_line_shows;

// Drives the analyser through scripted key presses and compares its globals, its screen pixels and
// one exported file with expected values. A test sets the axis in settings before start(), places
// run_state::cursor_bin after it, then calls freeze(), which may move that bin onto the axis.
// Later keys go through press(), whose count is the number of handle_key calls and not of keys,
// since a prompt reads its own keys inside one call. The screen helpers return an empty string on
// a match, so a failure prints what differed. With 1024 points at 44100 Hz a bin is 43.066 Hz
// wide.
class Freeze : public analyser::Analyser {
 protected:
  // Each key of the script through handle_key.
  void press(const std::string& script, int count) {
    keys(script);
    for (int i = 0; i < count; ++i) keyboard_commands::handle_key();
  }
  void freeze() { press("Space", 1); }

  // The bin's real and imaginary parts, where the transform leaves them.
  static void set_bin(int bin, int16_t re, int16_t im) {
    // The real part sits at the bin's bit-reversed index and the imaginary part right after it, so
    // values written here are read as transform output without running a transform.
    fft::fft_data[fft::BitReversed[bin]] = re;
    fft::fft_data[fft::BitReversed[bin] + 1] = im;
  }

  // Callers pass each number already padded to seven characters, because the blanks are part of
  // the text compared.
  static std::string readout_shows(const char* freq, const char* amp, const char* level,
                                   const char* phase) {
    return shows(0, 22, 160, 70, graphics::LEFT_TEXT,
                 {{0, 22, std::string(" Freq: ") + freq + " Hz "},
                  {0, 34, std::string("  Amp: ") + amp + "   "},
                  {0, 46, std::string("       ") + level + " db "},
                  {0, 58, std::string("Phase: ") + phase + " deg. "}});
  }

  // The column that the cursor stands in: a line from row 100 to its bar's top in
  // colour 8, then down to row 380 in colour 15. -1 when no column shows it.
  static int cursor_column() {
    // The plot has 513 columns, 0 to 512, with column 0 at x = 64.
    for (int c = 0; c < 513; ++c) {
      const int x = 64 + c;
      // Either end is enough to pick the column. The loops below then check the line in full, so a
      // cursor drawn only in part fails the test instead of being passed over.
      if (pc::vga::pixel(x, 100) != 8 && pc::vga::pixel(x, 380) != 15) continue;
      const int top = renderer::column_height[c];
      for (int y = 100; y < top; ++y) EXPECT_EQ(pc::vga::pixel(x, y), 8) << x << "," << y;
      for (int y = top; y <= 380; ++y) EXPECT_EQ(pc::vga::pixel(x, y), 15) << x << "," << y;
      return c;
    }
    return -1;
  }
};

TEST_F(Freeze, EnteringMovesTheCursorOntoTheAxis) {
  settings.base_frequency = 1000.0f;
  settings.frequency_factor = 2.0f;
  start();
  freeze();
  EXPECT_EQ(run_state::frozen, 1);
  // 1000 Hz lies at 23.2 bins, so the first bin on the axis is 24, at 1033.6 Hz. Its amplitude is
  // zero, which has no logarithm, and the level reads -100.
  EXPECT_EQ(run_state::cursor_bin, 24);
  EXPECT_EQ(readout_shows(" 1033.6", "      0", "   -100", "      0"), "");
  EXPECT_EQ(status_line_shows(freeze::help_text), "");
  EXPECT_STREQ(freeze::help_text, "Use H,J,K,L to move, Enter to save to disk, Space to continue.");
}

TEST_F(Freeze, TheFirstFreezeOnTheDefaultAxisStaysOnBinZero) {
  start();
  freeze();
  EXPECT_EQ(run_state::cursor_bin, 0);
  EXPECT_EQ(cursor_column(), 0);
  EXPECT_EQ(readout_shows("      0", "      0", "   -100", "      0"), "");
}

TEST_F(Freeze, AfterAShorterLengthTheCursorComesDownToTheLastBin) {
  start();
  run_state::cursor_bin = 400;
  // F in live mode shortens the transform, and 255 is the last bin of 512 points. Bin 400 no
  // longer exists by the time freeze mode is entered.
  press("F", 1);
  freeze();
  EXPECT_EQ(run_state::cursor_bin, 255);
}

TEST_F(Freeze, LeavingErasesTheReadoutAndTheStatusLineAndTheCursor) {
  start();
  renderer::render_pass();
  // Taken before freezing, so the comparison at the end covers the whole screen: readout, status
  // line and cursor line must all be gone after one more render pass.
  const std::vector<uint8_t> live = screen_pixels::screen();
  freeze();
  press("K K Space", 3);
  EXPECT_EQ(run_state::frozen, 0);
  EXPECT_EQ(run_state::cursor_bin, 2) << "the bin is kept for the next freeze";
  renderer::render_pass();
  EXPECT_EQ(screen_pixels::first_difference(screen_pixels::screen(), live), "");
}

struct cursor_case {
  const char* name;
  std::function<void()> before;  // settings before start-up
  int16_t from;
  const char* keys;
  int16_t to;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const cursor_case& c, std::ostream* out) { *out << c.name; }

const std::vector<cursor_case>& cursor_cases() {
  // The steps are clamped and do not wrap: H from bin 5 would reach -5 and stops at 0, L from 508
  // would reach 518 and stops at 511. On the logarithmic axis the lowest bin is 1, since zero has
  // no place there.
  static const std::vector<cursor_case> cases = {
      {"KOneUp", [] {}, 5, "K", 6},
      {"JOneDown", [] {}, 5, "j", 4},
      {"KAtTheLastBinStays", [] {}, 511, "k", 511},
      {"JAtTheLowestBinStays", [] {}, 0, "J", 0},
      {"JAtTheLowestLogBinStays", [] { settings.log_freq_scale = 1; }, 1, "J", 1},
      {"HTenDownToZeroLinear", [] {}, 5, "H", 0},
      {"HTenDownToOneLog", [] { settings.log_freq_scale = 1; }, 5, "h", 1},
      {"HTenDown", [] {}, 50, "H", 40},
      {"LTenUpToTheLastBin", [] {}, 508, "L", 511},
      {"LTenUp", [] {}, 50, "l", 60},
      {"HomeToTheLowestBin", [] {}, 50, "Home", 0},
      {"HomeToTheLowestLogBin", [] { settings.log_freq_scale = 1; }, 50, "Home", 1},
      {"EndToTheLastBin", [] {}, 50, "End", 511},
  };
  return cases;
}

class FreezeCursor : public Freeze, public testing::WithParamInterface<cursor_case> {};

TEST_P(FreezeCursor, Moves) {
  const cursor_case& c = GetParam();
  c.before();
  start();
  run_state::cursor_bin = c.from;
  freeze();
  // Every starting bin is already on the axis, so entering must not move it; otherwise the key's
  // own step could not be told apart from that move.
  ASSERT_EQ(run_state::cursor_bin, c.from);
  press(c.keys, 1);
  EXPECT_EQ(run_state::cursor_bin, c.to);
  char freq[16];
  // Five significant digits in seven characters, as in the readout: bin 6 is 258.40 Hz and gives "
  // 258.4", bin 511 gives "  22007".
  std::snprintf(freq, sizeof freq, "%7.5g", c.to * 44100.0 / 1024);
  EXPECT_EQ(readout_shows(freq, "      0", "   -100", "      0"), "") << "the readout follows";
}

INSTANTIATE_TEST_SUITE_P(Keys, FreezeCursor, testing::ValuesIn(cursor_cases()),
                         support::named_cases{});

TEST_F(Freeze, KPastTheRightEdgePansTheAxisSoTheCursorStandsAtItsEnd) {
  settings.frequency_factor = 4.0f;  // 0 .. 5512.5 Hz: bins 0 .. 128
  start();
  run_state::cursor_bin = 128;
  freeze();
  press("K", 1);
  EXPECT_EQ(run_state::cursor_bin, 129);
  // Bin 128 is exactly the right edge at 5512.5 Hz. One step on, the edge itself becomes 5555.57
  // Hz, the frequency of bin 129.
  EXPECT_FLOAT_EQ(run_state::max_frequency, float(129 * 44100.0 / 1024));
  renderer::render_pass();
  EXPECT_EQ(cursor_column(), 512);
}

TEST_F(Freeze, JPastTheLeftEdgePansTheAxisSoTheCursorStandsAtItsStart) {
  settings.frequency_factor = 4.0f;
  settings.base_frequency = 43.06640625f * 100;  // bin 100
  start();
  run_state::cursor_bin = 100;
  freeze();
  press("J", 1);
  EXPECT_EQ(run_state::cursor_bin, 99);
  EXPECT_FLOAT_EQ(settings.base_frequency, float(99 * 44100.0 / 1024));
  EXPECT_EQ(cursor_column(), 0);
}

TEST_F(Freeze, LeftKeepsTheCursorOnTheAxis) {
  settings.frequency_factor = 4.0f;
  settings.base_frequency = 5000.0f;
  start();
  run_state::cursor_bin = 240;  // near the right edge, 10512.5 Hz
  freeze();
  press("Left", 1);
  EXPECT_LE(run_state::cursor_bin * 44100.0 / 1024, run_state::max_frequency);
  // Moving the axis down pulls the cursor to the last whole bin at or below the new right edge,
  // hence floor here and ceil for the left edge in the test for Right.
  EXPECT_EQ(run_state::cursor_bin, int(std::floor(run_state::max_frequency / 44100.0 * 1024)));
  // A quarter of the full range puts about four columns between bins, so the last bin on the axis
  // lies within a few columns of 512.
  EXPECT_GE(cursor_column(), 500);
}

TEST_F(Freeze, RightKeepsTheCursorOnTheAxis) {
  settings.frequency_factor = 4.0f;
  settings.base_frequency = 5000.0f;
  start();
  run_state::cursor_bin = 117;  // just above the left edge, 5038.6 Hz
  freeze();
  press("Right", 1);
  EXPECT_EQ(run_state::cursor_bin, int(std::ceil(settings.base_frequency / 44100.0 * 1024)));
  EXPECT_LE(cursor_column(), 10);
}

TEST_F(Freeze, WideningKeepsTheCursorWhereItWas) {
  settings.frequency_factor = 4.0f;
  settings.base_frequency = 5000.0f;
  start();
  run_state::cursor_bin = 117;
  freeze();
  press("Ctrl-Left", 1);
  // The wider axis still holds bin 117, so nothing has to pull the cursor to an edge.
  EXPECT_EQ(run_state::cursor_bin, 117);
  EXPECT_GT(cursor_column(), 0);
}

TEST_F(Freeze, NarrowingTakesTheAxisAlongWithACursorAtItsRightEdge) {
  start();
  run_state::cursor_bin = 500;
  freeze();
  press("Ctrl-Right", 1);
  EXPECT_EQ(run_state::cursor_bin, 500);
  // Bin 500 is at 21533.2 Hz, close to the old edge at 22050 Hz. The narrowed axis ends on the
  // cursor instead of leaving it outside.
  EXPECT_NEAR(run_state::max_frequency, 500 * 44100.0 / 1024, 0.01);
  renderer::render_pass();
  EXPECT_EQ(cursor_column(), 512);
}

TEST_F(Freeze, XOntoTheLogAxisTakesTheCursorOffBinZero) {
  start();
  freeze();
  press("X", 1);
  EXPECT_EQ(run_state::cursor_bin, 1);
  EXPECT_EQ(cursor_column(), 0);
}

TEST_F(Freeze, ACursorOffTheAxisIsNotDrawn) {
  // Narrowing about the centre cuts a cursor near the left edge off the axis.
  start();
  run_state::cursor_bin = 10;
  freeze();
  press("Ctrl-Right", 1);
  EXPECT_EQ(run_state::cursor_bin, 10);
  EXPECT_GT(settings.base_frequency, 10 * 44100.0 / 1024);
  EXPECT_EQ(cursor_column(), -1);
  EXPECT_EQ(readout_shows(" 430.66", "      0", "   -100", "      0"), "") << "the readout stays";
  press("Space", 1);  // erasing it touches nothing either
  EXPECT_EQ(run_state::frozen, 0);
}

TEST_F(Freeze, TheReadoutCarriesTheGain) {
  start();
  set_bin(0, 16384, 0);
  set_bin(10, 0, -16384);
  set_bin(23, 16384, 0);  // 990.5 Hz
  freeze();
  // 16384 is half of full scale 32768, and 20 * log10(0.5) is -6.0206 dB.
  EXPECT_EQ(readout_shows("      0", "    0.5", "-6.0206", "      0"), "");
  press("K", 1);
  press("K", 1);  // from bin 0: the phase of bin 2 is 0 again
  // Assigning the bin draws nothing; the K after it steps from 9 to 10 and brings the readout up
  // to date. Bin 10 holds only a negative imaginary part, hence -90 degrees.
  run_state::cursor_bin = 9;
  press("K", 1);
  EXPECT_EQ(readout_shows(" 430.66", "    0.5", "-6.0206", "    -90"), "");
  // Changing the gain does not redraw the readout; the next move does.
  press("6", 1);
  EXPECT_EQ(readout_shows(" 430.66", "    0.5", "-6.0206", "    -90"), "");
  run_state::cursor_bin = 22;
  press("K", 1);
  // 0.5 * 44100 / (2 pi 1000) = 3.5094: 10.905 dB.
  EXPECT_EQ(readout_shows(" 990.53", " 3.5094", " 10.905", "      0"), "");
  press("3", 1);
  // No cursor move follows the gain change here: the readout is expected at the new gain once V
  // has been handled.
  press("V", 1);
  // 3 dB/octave: 0.5 * sqrt(990.53 / 1000).
  EXPECT_EQ(readout_shows(" 990.53", "0.49763", "-6.0619", "      0"), "");
}

TEST_F(Freeze, ExportWritesOneLinePerBin) {
  start();
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "vuly-export-test";
  // The ASSERT on the line count returns before the final clean-up, so a folder from an earlier
  // run may still be there.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  // Real and imaginary parts differ from bin to bin, so a shifted bin or swapped parts would show:
  // bin 511 gives 211 and -511.
  for (int bin = 0; bin < 512; ++bin) set_bin(bin, int16_t(bin - 300), int16_t(-bin));
  freeze();
  // One handle_key call takes the whole dialogue, from the prompt to the restored help line. The
  // name is typed in lower case and the file is created in upper case.
  press("Enter \"spectrum.txt\" Enter wait:20 x", 1);
  // Put back before any check can end the test, so that later tests do not run inside a folder
  // that is about to be deleted.
  std::filesystem::current_path(old);
  std::ifstream in(folder / "SPECTRUM.TXT");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 512u);
  EXPECT_EQ(lines[0], "0.000000\t-300\t0");
  EXPECT_EQ(lines[1], "43.066406\t-299\t-1");
  EXPECT_EQ(lines[511], "22006.933594\t211\t-511");
  EXPECT_EQ(status_line_shows(freeze::help_text), "");
  std::filesystem::remove_all(folder);
}

TEST_F(Freeze, ExportThenEscWritesNothing) {
  start();
  freeze();
  const auto before = std::filesystem::directory_iterator(std::filesystem::current_path());
  press("Enter \"X\" Esc", 1);
  EXPECT_EQ(status_line_shows(freeze::help_text), "");
  EXPECT_FALSE(std::filesystem::exists("X"));
  // Esc ends the prompt only; freeze mode goes on.
  EXPECT_EQ(run_state::frozen, 1);
}

TEST_F(Freeze, ExportIntoAMissingFolderSaysSoAndTakesTheKey) {
  start();
  freeze();
  // Up arrives as two bytes, a zero and a scan code. Reading just the first would leave the second
  // behind to be taken for a command.
  press("Enter \"nodir\\x.txt\" Enter wait:20 Up @100000", 1);
  EXPECT_FALSE(dos::kbhit()) << "the key was consumed whole, scan code and all";
  EXPECT_EQ(status_line_shows(freeze::help_text), "");
  EXPECT_FALSE(std::filesystem::exists("NODIR"));
}

// The frequency labels are drawn in vertical text: the export's prompt, after a
// key that rebuilt the axis, is still one line on the status line, and whatever
// the prompt ends in leaves the screen as it was before Enter.
struct prompt_case {
  const char* name;
  const char* axis_key;  // rebuilds the axis in freeze mode
  const char* prompt;    // the keys from Enter on
};

void PrintTo(const prompt_case& c, std::ostream* out) { *out << c.name; }

const std::vector<prompt_case>& prompt_cases() {
  static const std::vector<prompt_case> cases = {
      {"LeftThenEsc", "Left", "Enter Esc"},
      {"NarrowingThenEsc", "Ctrl-Right", "Enter \"X\" Esc"},
      {"XThenEnterOnNothing", "X", "Enter Enter"},
      {"HomeThenAFailedSave", "Home", "Enter \"nodir\\x.txt\" Enter wait:20 x"},
  };
  return cases;
}

class FreezePrompt : public Freeze, public testing::WithParamInterface<prompt_case> {};

TEST_P(FreezePrompt, LeavesTheSpectrumAsItWas) {
  const prompt_case& c = GetParam();
  settings.frequency_factor = 4.0f;
  settings.base_frequency = 5000.0f;
  start();
  run_state::cursor_bin = 200;
  freeze();
  const float base = settings.base_frequency;
  press(c.axis_key, 1);
  // Guards the premise: with an unchanged axis the labels would not have been drawn again, and the
  // comparison below would prove nothing.
  ASSERT_NE(settings.base_frequency, base) << "the axis was rebuilt";
  // Taken after the axis key, so only what the prompt draws and erases can make a difference.
  const std::vector<uint8_t> before = screen_pixels::screen();
  press(c.prompt, 1);
  EXPECT_EQ(screen_pixels::first_difference(screen_pixels::screen(), before), "");
  EXPECT_EQ(status_line_shows(freeze::help_text), "");
}

INSTANTIATE_TEST_SUITE_P(AfterTheAxis, FreezePrompt, testing::ValuesIn(prompt_cases()),
                         support::named_cases{});

TEST_F(Freeze, SavingInFreezeModeTellsHowToGoOn) {
  start();
  freeze();
  press("S Esc", 1);
  EXPECT_EQ(status_line_shows("Use arrows to move, Space to continue."), "");
  EXPECT_EQ(run_state::frozen, 1);
}

TEST_F(Freeze, TheLiveOnlyKeysDoNothing) {
  start();
  freeze();
  // Of the four keys only w takes effect, moving the window function to 1; length and rate keep
  // their start-up values.
  press("F f R w", 4);
  EXPECT_EQ(settings.fft_length, 1024);
  EXPECT_EQ(settings.sample_rate, 44100);
  EXPECT_EQ(settings.window_function, 1) << "a common key";
  EXPECT_EQ(run_state::help_page, 0);
  for (const char* key : {"q", "Q", "Esc", "Ctrl-C"}) {
    keys(key);
    // Called directly because press() discards the result, which must be 0 for each of these keys.
    EXPECT_EQ(keyboard_commands::handle_key(), 0) << key;
  }
}

TEST_F(Freeze, EnteringFromAHelpPageShowsTheInformation) {
  start();
  // H has to come before freezing: in live mode it opens a help page, in freeze mode it moves the
  // cursor ten bins down.
  press("H", 1);
  freeze();
  EXPECT_EQ(run_state::help_page, 0);
}

}  // namespace
