// SPDX-License-Identifier: MIT
// The settings file and the S key's prompt: each line as the reader matches it,
// the file the prompt writes, reading it back, the prompt's ways out and the
// failures it reports.
#include "ui/settings_file.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/analyser.h"
#include "support/case_name.h"
#include "ui/save_prompt.h"

namespace {

using core::Settings;

// Every field of the record, so that a case shows all that changed.
std::string describe(const Settings& s) {
  // Two records are compared as text, so a failure prints both in full. A field added to Settings
  // has to be added here as well, or a change to it would go unnoticed by the tests below.
  char text[1024];
  auto c = [](const core::Color& k) {
    return std::to_string(k.red) + "," + std::to_string(k.green) + "," + std::to_string(k.blue);
  };
  // Nine significant digits tell any two different floats apart, so equal text means equal values.
  // The strings made by c are temporaries that live until the end of this full expression, which
  // is long enough for the pointers passed to snprintf.
  std::snprintf(text, sizeof text,
                "rate %d length %d window %d logf %d loga %d base %d top %d max %.9g gain %d "
                "ref %d basef %.9g factor %.9g decay %d %.9g | %s %s %s %s %s %s %s %s %s",
                s.sample_rate, s.fft_length, s.window_function, s.log_freq_scale, s.log_amp_scale,
                s.base_db, s.top_db, double(s.max_amp), s.db_octave_gain, s.reference_frequency,
                double(s.base_frequency), double(s.frequency_factor), s.decay_mode,
                double(s.decay_factor), c(s.background_color).c_str(),
                c(s.clipping_warning_color).c_str(), c(s.graph_color).c_str(),
                c(s.tick_mark_color).c_str(), c(s.axis_label_color).c_str(),
                c(s.border_color).c_str(), c(s.text_color).c_str(),
                c(s.cursor_upper_color).c_str(), c(s.cursor_lower_color).c_str());
  return text;
}

// One line for the reader with the change it should make. The effect is applied to a fresh
// Settings to give the expected record, and an empty effect says that the line must change
// nothing.
struct line_case {
  const char* name;
  std::string line;
  std::function<void(Settings&)> effect;  // on the defaults
};

// The quotes make leading and trailing blanks visible, which matter in several cases.
void PrintTo(const line_case& c, std::ostream* out) { *out << c.name << ": \"" << c.line << '"'; }

const std::vector<line_case>& line_cases() {
  // Integers saturate at 32 bits first and are then cut to the field. 70000 in a 16-bit field
  // leaves 70000 - 65536 = 4464. -4294972296 saturates to the lowest 32-bit value, whose low 16
  // bits are 0; cutting it without saturation would have given -5000. A number ends at the first
  // character that does not fit, so 0x10 reads as 0.
  static const std::vector<line_case> cases = {
      // The key, its case and its blanks.
      {"SmallLetters", "sample rate: 8000", [](Settings& s) { s.sample_rate = 8000; }},
      {"NoBlankAfterTheColon", "SAMPLE RATE:8000", [](Settings& s) { s.sample_rate = 8000; }},
      {"BlanksBeforeTheNumber", "Sample Rate:    8000", [](Settings& s) { s.sample_rate = 8000; }},
      {"NoBlankInsideTheKey", "SAMPLERATE: 8000", [](Settings& s) { s.sample_rate = 8000; }},
      {"TabsAndBlanksInsideTheKey", "Sample \t rate: 8000", [](Settings& s) { s.sample_rate = 8000; }},
      {"ABlankBeforeTheKey", " sample rate: 8000", [](Settings&) {}},
      {"AnEqualsSign", "SAMPLE RATE = 8000", [](Settings&) {}},
      {"ABlankBeforeTheColon", "Sample rate : 8000", [](Settings&) {}},
      {"UnknownKey", "Sampling rate: 8000", [](Settings&) {}},
      // Colours: values before a mismatch are kept, the rest stay.
      {"TwoOfThreeColours", "Graph color: 10,20",
       [](Settings& s) { s.graph_color.red = 10, s.graph_color.green = 20; }},
      {"BlanksBeforeEachColour", "Graph color: 10, 20, 30",
       [](Settings& s) { s.graph_color = {10, 20, 30}; }},
      {"ABlankBeforeAComma", "Graph color: 10 ,20,30", [](Settings& s) { s.graph_color.red = 10; }},
      {"EveryColourKey", "cursor lower color:1,2,3", [](Settings& s) { s.cursor_lower_color = {1, 2, 3}; }},
      // Whatever follows the last number is ignored.
      {"WordsAfterTheNumber", "FFT LENGTH: 1000 points", [](Settings& s) { s.fft_length = 1000; }},
      {"ALineEnd", "Decay mode: 1\r\n", [](Settings& s) { s.decay_mode = 1; }},
      {"NoNumber", "Decay factor:", [](Settings&) {}},
      {"NoNumberButALineEnd", "Decay factor:\n", [](Settings&) {}},
      {"ALetterForANumber", "Top db: x3", [](Settings&) {}},
      // Integers: sign and digits, 32 bits, then the field's width.
      {"NegativeInteger", "Top db: -3", [](Settings& s) { s.top_db = -3; }},
      {"PlusSign", "FFT length: +16", [](Settings& s) { s.fft_length = 16; }},
      {"ALoneSign", "FFT length: -", [](Settings&) {}},
      {"SixteenBitsKeepTheLowBits", "FFT length: 70000", [](Settings& s) { s.fft_length = 4464; }},
      {"ThirtyTwoBitsSaturate", "Sample rate: 99999999999", [](Settings& s) { s.sample_rate = INT32_MAX; }},
      {"SaturateBeforeTheLowBits", "Base db: -4294972296", [](Settings& s) { s.base_db = 0; }},
      {"NoHexadecimal", "FFT length: 0x10", [](Settings& s) { s.fft_length = 0; }},
      {"ReferenceFrequencyIsReadWhole", "Reference frequency: 40000",
       [](Settings& s) { s.reference_frequency = 40000; }},
      // Reals: sign, digits, a decimal point, an exponent; nothing else.
      {"ExponentNotation", "Max amp: 1E-05", [](Settings& s) { s.max_amp = 1e-05f; }},
      {"SmallExponent", "max amp: 2.5e1", [](Settings& s) { s.max_amp = 25.0f; }},
      {"SignedExponent", "Max amp: -1.5E+1", [](Settings& s) { s.max_amp = -15.0f; }},
      {"LeadingPoint", "Max amp: .5", [](Settings& s) { s.max_amp = 0.5f; }},
      {"TrailingPoint", "Max amp: 5.", [](Settings& s) { s.max_amp = 5.0f; }},
      {"AnIntegerForAReal", "Decay factor: 1", [](Settings& s) { s.decay_factor = 1.0f; }},
      {"AnExponentWithoutDigitsEndsTheNumber", "Max amp: 3E", [](Settings& s) { s.max_amp = 3.0f; }},
      {"ALonePoint", "Max amp: .", [](Settings&) {}},
      {"Infinity", "Max amp: inf", [](Settings&) {}},
      {"InfinityInFull", "Base frequency: INFINITY", [](Settings&) {}},
      {"NotANumber", "Frequency factor: nan", [](Settings&) {}},
      {"HexadecimalReal", "Decay factor: 0x1p3", [](Settings& s) { s.decay_factor = 0.0f; }},
      {"BeyondAFloatIsTheLargestFloat", "Base frequency: 1E999",
       [](Settings& s) { s.base_frequency = FLT_MAX; }},
      {"BelowTheLargestNegativeFloat", "Base frequency: -1E999",
       [](Settings& s) { s.base_frequency = -FLT_MAX; }},
      {"TrailingBlanksOfTheFrequencyKeys", "Base frequency: 440   \n", [](Settings& s) { s.base_frequency = 440.0f; }},
      {"FactorSixDigits", "Frequency factor: 1.18921", [](Settings& s) { s.frequency_factor = 1.18921f; }},
  };
  return cases;
}

// The line goes straight to the reader, so these cases neither call start nor need a file.
struct SettingsLine : analyser::PoweredOn, testing::WithParamInterface<line_case> {};

TEST_P(SettingsLine, ChangesWhatItNames) {
  const line_case& c = GetParam();
  // The expectation is built from the defaults, so the comparison covers the field the line names
  // and also shows that the others stayed as they were. It relies on core::settings holding the
  // defaults when the test begins.
  Settings want;
  c.effect(want);
  settings_file::read_settings_line(c.line.c_str());
  EXPECT_EQ(describe(core::settings), describe(want));
}

INSTANTIATE_TEST_SUITE_P(Lines, SettingsLine, testing::ValuesIn(line_cases()),
                         support::named_cases{});

// A fresh folder as the current one, for the files the tests read and write.
class InFolder {
 public:
  InFolder() {
    // mkdtemp replaces the six X characters in place, so the template has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/vuly-settings-XXXXXX";
    folder_ = mkdtemp(tmpl);
    // The old folder is noted before the change, for the destructor. The current folder belongs to
    // the whole process, which is what lets the tests and the code under test meet on a bare name
    // such as VULY.INI.
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }
  ~InFolder() {
    // Leaves the folder before deleting it, so the process is not left standing in one that no
    // longer exists. Objects that nest unwind in reverse order, and each goes back to the folder
    // it found.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(folder_);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder_))
      out.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted to make comparisons
    // repeatable.
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string folder_;
  std::filesystem::path old_;
};

std::string read_file(const std::string& name) {
  // Binary mode hands over the line ends as they are. A file that cannot be opened gives an empty
  // string, not an error.
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& name, const std::string& text) {
  // The stream is a temporary, so the file is flushed and closed by the end of this statement,
  // before the code under test opens it.
  std::ofstream(name, std::ios::binary) << text;
}

// The file that the defaults give.
const std::string default_file =
    "Sample rate: 44100\n"
    "FFT length: 1024\n"
    "Window function: 0\n"
    "Log freq scale: 0\n"
    "Log amp scale: 0\n"
    "Base db: 6\n"
    "Top db: 0\n"
    "Max amp: 1\n"
    "DB/octave gain: 0\n"
    "Reference frequency: 1000\n"
    "Base frequency: 0\n"
    "Frequency factor: 1\n"
    "Decay mode: 0\n"
    "Decay factor: 0.95\n"
    "\n"
    "Background color: 0,0,20\n"
    "Clipping warning color: 20,0,0\n"
    "Graph color: 30,35,60\n"
    "Tick mark color: 40,40,40\n"
    "Axis label color: 50,20,45\n"
    "Border color: 40,40,40\n"
    "Text color: 55,55,25\n"
    "Cursor upper color: 63,63,63\n"
    "Cursor lower color: 55,55,55\n";

// Gives each test an empty folder of its own. As a member, the folder is set up after the analyser
// base and removed before that base is torn down.
struct SettingsFile : analyser::Analyser {
  InFolder folder;
};

TEST_F(SettingsFile, NoFileLeavesTheDefaults) {
  settings_file::read_settings_file();
  EXPECT_EQ(describe(core::settings), describe(Settings{}));
}

// Only a regular file is read. A FIFO would hold start-up in its open until a
// writer came; it, a folder and a link to either are passed over as a missing
// file is, whatever the case of their names.
TEST_F(SettingsFile, WhatIsNotARegularFileIsPassedOverAsAMissingFileIs) {
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a FIFO", [] { ASSERT_EQ(mkfifo("VULY.INI", 0600), 0); }},
      {"a FIFO in small letters", [] { ASSERT_EQ(mkfifo("vuly.ini", 0600), 0); }},
      {"a folder", [] { std::filesystem::create_directory("VULY.INI"); }},
      {"a link to a FIFO",
       [] {
         // The link's target is a relative name, which is resolved from the folder holding the
         // link, so both have to be made in the same one.
         ASSERT_EQ(mkfifo("pipe", 0600), 0);
         std::filesystem::create_symlink("pipe", "VULY.INI");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, nested in the fixture's and removed at the end of the turn, so
    // that one case's VULY.INI is not in the way of the next.
    InFolder fresh;
    c.make();
    // 8000 is not the default, so the check also catches a reader that resets the settings when it
    // finds nothing to read. A blocking open would show as a test that does not end.
    core::settings.sample_rate = 8000;
    settings_file::read_settings_file();
    EXPECT_EQ(core::settings.sample_rate, 8000);
  }
}

TEST_F(SettingsFile, LinesComeInAnyOrderAndTheLaterOfTwoWins) {
  write_file("VULY.INI",
             "Top db: 2\r\nnonsense\n\nSample rate: 8000\nTOP DB: 3\nGraph color: 1,2,3\n");
  settings_file::read_settings_file();
  Settings want;
  // Top db appears twice under different capitals, first 2 and then 3. The unknown and empty lines
  // between them must not stop the reading.
  want.top_db = 3;
  want.sample_rate = 8000;
  want.graph_color = {1, 2, 3};
  EXPECT_EQ(describe(core::settings), describe(want));
}

TEST_F(SettingsFile, ALongLineIsReadIn99CharacterPieces) {
  // The second line's number lies beyond its first piece: nothing. The third
  // line's second piece is a line of its own.
  write_file("VULY.INI", "FFT length:" + std::string(88, ' ') + "512\n" +
                             std::string(99, 'x') + "Sample rate: 8000\n");
  settings_file::read_settings_file();
  Settings want;
  want.sample_rate = 8000;
  EXPECT_EQ(describe(core::settings), describe(want));
}

TEST_F(SettingsFile, TheNameIsFoundWhateverItsCase) {
  write_file("myset.ini", "Sample rate: 8000\n");
  // The file is in small letters and the path in capitals, so on a file system that tells them
  // apart a plain open of this path would not find it.
  std::strcpy(core::settings_path, "MYSET.INI");
  settings_file::read_settings_file();
  EXPECT_EQ(core::settings.sample_rate, 8000);
}

TEST_F(SettingsFile, SIsWrittenAsTheDefaultsGive) {
  start();
  // Enter alone accepts the name the prompt offers, VULY.INI.
  keys("Enter");
  save_prompt::save_settings();
  EXPECT_EQ(read_file("VULY.INI"), default_file);
}

TEST_F(SettingsFile, AWrittenFileReadsBackIntoTheSameSettings) {
  // The values are picked to strain the format: a window outside 0 .. 6, a negative dB value, a
  // reference frequency above the signed 16-bit range, a decay that prints with an exponent and
  // colour values below 0 and above 63.
  core::Settings& s = core::settings;
  s.sample_rate = 22050;
  s.fft_length = 256;
  s.window_function = 9;
  s.log_freq_scale = 1;
  s.log_amp_scale = 1;
  s.base_db = 10;
  s.top_db = -2;
  s.max_amp = 0.01f;
  // Set through set_gain and not by assignment, so that the fields derived from the gain agree
  // with it.
  core::set_gain(9);
  s.reference_frequency = 40000;
  s.base_frequency = 1754.1f;
  s.frequency_factor = std::pow(2.0f, 0.25f);
  s.decay_mode = 1;
  s.decay_factor = 0.00001f;
  s.graph_color = {-1, 70, 0};
  start();
  keys("Enter");
  save_prompt::save_settings();
  const std::string written = read_file("VULY.INI");
  // The line end in the searched text pins the last digit, so a longer number such as 0.0100000
  // would not match.
  EXPECT_NE(written.find("Max amp: 0.01\n"), std::string::npos) << written;
  EXPECT_NE(written.find("Frequency factor: 1.18921\n"), std::string::npos) << written;
  EXPECT_NE(written.find("Decay factor: 1e-05\n\n"), std::string::npos) << written;
  EXPECT_NE(written.find("Reference frequency: 40000\n"), std::string::npos) << written;
  EXPECT_NE(written.find("Graph color: -1,70,0\n"), std::string::npos) << written;

  // Reals come back as their six-digit form; the rest exactly.
  Settings want = s;
  // The file keeps six significant digits, so the expected reals go through the same loss:
  // 1.18920711 is written as 1.18921 and read back as that.
  for (float* real : {&want.max_amp, &want.base_frequency, &want.frequency_factor, &want.decay_factor}) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(*real));
    *real = std::strtof(text, nullptr);
  }
  EXPECT_EQ(want.frequency_factor, 1.18921f);
  // Puts the defaults back, so that the values compared below can only have come from the file.
  core::reset();
  settings_file::read_settings_file();
  EXPECT_EQ(describe(core::settings), describe(want));
}

TEST_F(SettingsFile, EscAtThePromptWritesNothingAndRedrawsTheHeader) {
  start();
  const std::vector<uint8_t> header = analyser::area(0, 0, 639, 93);
  // The eight Backspaces rub out the eight characters of VULY.INI, and Enter on the empty name
  // must count as giving up, just as Esc does.
  for (const char* script : {"Esc", "Backspace Backspace Backspace Backspace Backspace Backspace "
                                    "Backspace Backspace Enter"}) {
    keys(script);
    save_prompt::save_settings();
    EXPECT_STREQ(core::settings_path, "VULY.INI") << script;
    EXPECT_EQ(analyser::area(0, 0, 639, 93), header) << script;
  }
  EXPECT_TRUE(folder.names().empty());
}

TEST_F(SettingsFile, ATypedNameStaysEvenWhenItCannotBeOpened) {
  start();
  // The folder nodir does not exist, so opening fails and a message waits for the x. The name is
  // kept in capitals although it was typed in small letters.
  keys("Backspace Backspace Backspace Backspace Backspace Backspace Backspace Backspace "
       "\"nodir\\set.ini\" Enter x @100000");
  save_prompt::save_settings();
  EXPECT_STREQ(core::settings_path, "NODIR\\SET.INI");
  EXPECT_FALSE(dos::kbhit()) << "the key that ended the message was taken";
  EXPECT_TRUE(folder.names().empty());
  // The next S offers that name.
  keys("Backspace Enter x @100000");
  save_prompt::save_settings();
  EXPECT_STREQ(core::settings_path, "NODIR\\SET.IN");
}

TEST_F(SettingsFile, InFreezeModeTheStatusLineTellsHowToGoOn) {
  start();
  run_state::frozen = 1;
  keys("Enter");
  save_prompt::save_settings();
  EXPECT_EQ(analyser::status_line_shows("Use arrows to move, Space to continue."), "");
  // The flag is global and is put back by hand. The check above is an EXPECT, so this line is
  // reached even when it fails.
  run_state::frozen = 0;
}

// A file system that takes no more than a few bytes: the write fails after the
// file was opened, which the S key reports, leaving the old file as it was.
TEST_F(SettingsFile, AWriteThatFailsIsReportedAndKeepsTheOldFile) {
  write_file("VULY.INI", "Sample rate: 8000\n");
  start();
  // The pause before x means that the key is not yet there when the message appears, so the
  // message has to wait for it.
  keys("Enter wait:20 x @100000");
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored the write fails with an error, which is the case wanted here.
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // 64 bytes is well short of the full settings text, so the write breaks off part-way. Only the
  // soft limit is lowered, as an ordinary process could not raise the hard one again.
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The message is still on the status line when timed_message returns; the
  // header panel is drawn over it right after, so it is read in between.
  save_prompt::save_settings();
  // Lifted before the checks, so that the small limit does not hit files written by the test
  // program itself.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(read_file("VULY.INI"), "Sample rate: 8000\n");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"VULY.INI"}) << "no temporary file is left";
  EXPECT_FALSE(dos::kbhit()) << "the message waited for the key and took it";
}

}  // namespace
