// SPDX-License-Identifier: MIT
// The command line: the settings file name, the switches with their number
// conversions, the messages and key waits, the help text and the closing steps
// (gain quantisation, BLASTER and its checks, the limits).
#include "ui/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/api/dos.h"
#include "settings/settings.h"
#include "support/analyser.h"
#include "support/case_name.h"
#include "support/keys_on_stdin.h"
#include "ui/help_text.h"

namespace {

using strings = std::vector<std::string>;

// Argument and environment lists as the entry point receives them. The texts
// stay alive with the list: window_dump_path points into an argument.
class text_list {
 public:
  explicit text_list(const strings& texts) : texts_(texts.begin(), texts.end()) {
    // The pointers are taken once the strings sit in their list nodes, which do not move
    // afterwards. They point at writable, zero-terminated text, as a program's own arguments do.
    for (std::string& t : texts_) list_.push_back(t.data());
    // A null pointer ends the list, as the C convention has it for both arguments and environment;
    // an environment is passed without a count, so its end must be marked.
    list_.push_back(nullptr);
  }
  char** get() { return list_.data(); }
  // The closing null pointer is not counted.
  int16_t count() const { return int16_t(texts_.size()); }

 private:
  std::list<std::string> texts_;
  std::vector<char*> list_;
};

using support::keys_on_stdin;

// Binary mode keeps the bytes as the child wrote them, line ends included. A file that cannot be
// opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each test starts from the default settings and drives the parser either in this process, through
// parse, or in a child, through expect_end, when the parser is expected to end the program.
class CommandLine : public analyser::PoweredOn {
 protected:

  // Runs the switches through parse_command_line and returns what it printed.
  std::string parse(const strings& args, const strings& env = {}) {
    // The argument list goes into the fixture because core::window_dump_path may still point into
    // it when the test checks the path after this call. The environment list lasts only until the
    // return.
    arguments_.emplace_back(args);
    text_list environment(env);
    // Capture starts just before the parser runs and ends right after it, so the returned text is
    // the parser's output alone.
    testing::internal::CaptureStdout();
    command_line::parse_command_line(arguments_.back().count(), arguments_.back().get(),
                                     environment.get());
    return testing::internal::GetCapturedStdout();
  }

  // Runs parse_command_line in a child that is expected to end the program;
  // compares the exit code and everything the child printed on the console.
  void expect_end(const strings& args, const strings& env, int code, const std::string& console) {
    // The name is worked out before the child runs, so the child writes and the parent reads the
    // same file. The process id keeps test programs running at the same time apart.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vuly-command-line-" + std::to_string(getpid()))).string();
    auto child = [&] {
      // Text still buffered from before the child started goes to the old standard output here;
      // otherwise it would be flushed into the file and spoil the comparison.
      std::fflush(stdout);
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // EXPECT_EXIT looks at standard error, so standard output is sent to a file that the parent
      // can compare in full.
      dup2(fd, STDOUT_FILENO);
      text_list arguments(args), environment(env);
      command_line::parse_command_line(arguments.count(), arguments.get(), environment.get());
      // _Exit does not flush the stdio buffers, so without this anything printed by a parser that
      // returned would be lost.
      std::fflush(stdout);
      // 99 stands for a normal return of the parser. Tests that expect the program to go on pass
      // 99 as the wanted code.
      std::_Exit(99);  // the program went on
    };
    // The child must have ended before its file is read, so the exit check comes first and the
    // console comparison second.
    EXPECT_EXIT(child(), testing::ExitedWithCode(code), "");
    EXPECT_EQ(read_file(path), console);
    std::filesystem::remove(path);
  }

  // A std::list, so that adding the arguments of a later parse leaves the earlier lists, and
  // pointers into them, where they are.
  std::list<text_list> arguments_;
};

using CommandLineDeathTest = CommandLine;

// ---- Switches -----------------------------------------------------------------

// What the switches leave behind, after the normalisation.
struct outcome {
  // Starts with the default values, so a case writes down just the fields that its switches
  // change.
  core::Settings settings;
  double gaussian_alpha = 1.0;
  // No value means that core::window_dump_path must be null.
  std::optional<std::string> window_dump_path;
};

struct switch_case {
  const char* what;
  strings args;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*expect)(outcome&);  // from the defaults to the expected outcome
};
// The arguments are quoted so that blanks inside them show in a failure message, as in "-S +8000".
void PrintTo(const switch_case& c, std::ostream* os) {
  *os << c.what << ":";
  for (const std::string& arg : c.args) *os << " \"" << arg << '"';
}

// Compares field by field, so a failure names the setting that is wrong. The alpha and the dump
// path are globals outside core::Settings and are compared separately.
void expect_outcome(const outcome& want) {
  const core::Settings& s = core::settings;
  const core::Settings& w = want.settings;
  EXPECT_EQ(s.sample_rate, w.sample_rate);
  EXPECT_EQ(s.fft_length, w.fft_length);
  EXPECT_EQ(s.window_function, w.window_function);
  EXPECT_EQ(s.log_freq_scale, w.log_freq_scale);
  EXPECT_EQ(s.log_amp_scale, w.log_amp_scale);
  EXPECT_EQ(s.base_db, w.base_db);
  EXPECT_EQ(s.top_db, w.top_db);
  EXPECT_EQ(s.max_amp, w.max_amp);
  EXPECT_EQ(s.db_octave_gain, w.db_octave_gain);
  EXPECT_EQ(s.gain_half_step, w.gain_half_step);
  EXPECT_EQ(s.gain_differences, w.gain_differences);
  EXPECT_EQ(s.reference_frequency, w.reference_frequency);
  EXPECT_EQ(s.base_frequency, w.base_frequency);
  EXPECT_EQ(s.frequency_factor, w.frequency_factor);
  EXPECT_EQ(s.decay_mode, w.decay_mode);
  EXPECT_EQ(s.decay_factor, w.decay_factor);
  EXPECT_EQ(s.sb_port, w.sb_port);
  EXPECT_EQ(s.sb_dma, w.sb_dma);
  EXPECT_EQ(s.sb_irq, w.sb_irq);
  EXPECT_EQ(core::gaussian_alpha, want.gaussian_alpha);
  if (want.window_dump_path) {
    // A null pointer here ends the comparison of this outcome, before the text is looked at.
    ASSERT_NE(core::window_dump_path, nullptr);
    EXPECT_STREQ(core::window_dump_path, want.window_dump_path->c_str());
  } else {
    EXPECT_EQ(core::window_dump_path, nullptr);
  }
}

class CommandLineSwitch : public CommandLine, public testing::WithParamInterface<switch_case> {};

TEST_P(CommandLineSwitch, LeavesTheSettings) {
  const switch_case& c = GetParam();
  outcome want;
  // The expected outcome is built from fresh defaults and not from core::settings, so it cannot
  // pick up what the parser has changed.
  c.expect(want);

  // Recognised switches are silent, even when their value is out of range and gets limited.
  EXPECT_EQ(parse(c.args), "");
  expect_outcome(want);
}

// Each description also becomes the test's name, with characters other than letters and digits
// turned into '_', so two descriptions must differ in more than punctuation. The two rates beyond
// 32 bits are 5000 past 2^32 on either side: the positive one would come out as 5000 if it
// wrapped, but saturates and is then limited to 88200.
const switch_case switch_cases[] = {
    {"nothing", {}, [](outcome&) {}},
    // -S and -R: a long of 32 bits, which saturates.
    {"rate", {"-S22050"}, [](outcome& o) { o.settings.sample_rate = 22050; }},
    {"rate in lower case", {"-s8000"}, [](outcome& o) { o.settings.sample_rate = 8000; }},
    {"a later switch overrides", {"-s11025", "-S22050"}, [](outcome& o) { o.settings.sample_rate = 22050; }},
    {"rate above the limit", {"-S100000"}, [](outcome& o) { o.settings.sample_rate = 88200; }},
    {"rate below the limit", {"-S4000"}, [](outcome& o) { o.settings.sample_rate = 5000; }},
    {"rate without digits", {"-S"}, [](outcome& o) { o.settings.sample_rate = 5000; }},
    {"rate with sign and blanks", {"-S +8000"}, [](outcome& o) { o.settings.sample_rate = 8000; }},
    {"rate with a unit", {"-S8000Hz"}, [](outcome& o) { o.settings.sample_rate = 8000; }},
    {"rate beyond 32 bits saturates", {"-S4294972296"}, [](outcome& o) { o.settings.sample_rate = 88200; }},
    {"rate below 32 bits saturates", {"-S-4294972296"}, [](outcome& o) { o.settings.sample_rate = 5000; }},
    {"reference", {"-R440"}, [](outcome& o) { o.settings.reference_frequency = 440; }},
    {"reference in lower case", {"-r 2000"}, [](outcome& o) { o.settings.reference_frequency = 2000; }},
    // -F, -B, -T, -G: the low 16 bits of the long.
    {"length", {"-F512"}, [](outcome& o) { o.settings.fft_length = 512; }},
    {"length rounded down to a power of two", {"-f1000"}, [](outcome& o) { o.settings.fft_length = 512; }},
    {"length below the limit", {"-F0"}, [](outcome& o) { o.settings.fft_length = 8; }},
    {"length negative", {"-F-1024"}, [](outcome& o) { o.settings.fft_length = 8; }},
    {"length above the limit", {"-F3000"}, [](outcome& o) { o.settings.fft_length = 2048; }},
    {"length keeps its low 16 bits", {"-F66560"}, [](outcome& o) { o.settings.fft_length = 1024; }},
    {"length of 32768 is negative in 16 bits", {"-F32768"}, [](outcome& o) { o.settings.fft_length = 8; }},
    {"base level", {"-B8"}, [](outcome& o) { o.settings.base_db = 8; }},
    {"base level keeps its low 16 bits", {"-B65544"}, [](outcome& o) { o.settings.base_db = 8; }},
    // 2^32 + 6 saturates to 7FFFFFFFh, whose low half is -1.
    {"base level beyond 32 bits", {"-B4294967302"}, [](outcome& o) {
       // With the base at -1 the default top of 0 is no longer below it, so the limits move the
       // top to -1 - 3 = -4.
       o.settings.base_db = -1;
       o.settings.top_db = -4;
     }},
    {"top level", {"-T2"}, [](outcome& o) { o.settings.top_db = 2; }},
    {"top level at the base", {"-T6"}, [](outcome& o) { o.settings.top_db = 3; }},
    {"top and base level at 0", {"-B0", "-T0"}, [](outcome& o) {
       // Equal levels put the top 3 below the base, here under zero.
       o.settings.base_db = 0;
       o.settings.top_db = -3;
     }},
    {"top level just under the base", {"-t5"}, [](outcome& o) { o.settings.top_db = 5; }},
    {"gain 2", {"-G2"}, [](outcome&) {}},
    {"gain 5", {"-G5"}, [](outcome& o) {
       // 5 rounds down to 3, which holds no whole 6 and leaves one half step.
       o.settings.db_octave_gain = 3;
       o.settings.gain_half_step = 1;
     }},
    {"gain 7", {"-g7"}, [](outcome& o) {
       o.settings.db_octave_gain = 6;
       o.settings.gain_differences = 1;
     }},
    {"gain 11", {"-G11"}, [](outcome& o) {
       // 11 rounds down to 9, that is one 6 and one 3, so both derived fields are set.
       o.settings.db_octave_gain = 9;
       o.settings.gain_half_step = 1;
       o.settings.gain_differences = 1;
     }},
    {"gain 100", {"-G100"}, [](outcome& o) {
       // 100 is held to 12, two whole 6s with nothing left for the half step.
       o.settings.db_octave_gain = 12;
       o.settings.gain_differences = 2;
     }},
    {"gain negative", {"-G-5"}, [](outcome&) {}},
    {"gain keeps its low 16 bits", {"-G65542"}, [](outcome& o) {
       // 65542 - 65536 = 6, so this ends like -G6.
       o.settings.db_octave_gain = 6;
       o.settings.gain_differences = 1;
     }},
    // -M: a double kept in single precision.
    {"maximum", {"-M0.5"}, [](outcome& o) { o.settings.max_amp = 0.5f; }},
    {"maximum without a leading digit", {"-m.25"}, [](outcome& o) { o.settings.max_amp = 0.25f; }},
    {"maximum with an exponent", {"-M25e-2"}, [](outcome& o) { o.settings.max_amp = 0.25f; }},
    {"maximum above the limit", {"-M5"}, [](outcome& o) { o.settings.max_amp = 2.0f; }},
    {"maximum beyond single precision", {"-M1e39"}, [](outcome& o) { o.settings.max_amp = 2.0f; }},
    {"maximum of 0", {"-M0"}, [](outcome& o) { o.settings.max_amp = 0.01f; }},
    {"maximum negative", {"-M-1"}, [](outcome& o) { o.settings.max_amp = 0.01f; }},
    {"maximum without digits", {"-Mx"}, [](outcome& o) { o.settings.max_amp = 0.01f; }},
    {"maximum not a number", {"-Mnan"}, [](outcome& o) { o.settings.max_amp = 0.01f; }},
    {"maximum under the limit", {"-M0.001"}, [](outcome& o) { o.settings.max_amp = 0.01f; }},
    // -L switches a scale on, never off.
    {"log amplitude", {"-LA"}, [](outcome& o) { o.settings.log_amp_scale = 1; }},
    {"log amplitude in lower case", {"-la"}, [](outcome& o) { o.settings.log_amp_scale = 1; }},
    {"log frequency", {"-LF"}, [](outcome& o) { o.settings.log_freq_scale = 1; }},
    {"log frequency mixed case", {"-lF"}, [](outcome& o) { o.settings.log_freq_scale = 1; }},
    {"log both, more letters ignored", {"-LAX", "-LFoo"}, [](outcome& o) {
       // The letter right after the L decides; the X and the "oo" change nothing.
       o.settings.log_amp_scale = 1;
       o.settings.log_freq_scale = 1;
     }},
    // -W by its third character.
    {"Hamming", {"-W0"}, [](outcome&) {}},
    {"Hanning", {"-W1"}, [](outcome& o) { o.settings.window_function = 1; }},
    {"Blackman", {"-w2"}, [](outcome& o) { o.settings.window_function = 2; }},
    {"Gaussian", {"-W3"}, [](outcome& o) { o.settings.window_function = 3; }},
    {"Welch", {"-W4"}, [](outcome& o) { o.settings.window_function = 4; }},
    {"Parzen", {"-W5"}, [](outcome& o) { o.settings.window_function = 5; }},
    {"Rectangular", {"-W6"}, [](outcome& o) { o.settings.window_function = 6; }},
    {"Gaussian with alpha", {"-W3,2.5"}, [](outcome& o) {
       // The alpha is read after the comma. The neighbouring cases show that zero, a negative
       // number and NaN leave it at 1.0.
       o.settings.window_function = 3;
       o.gaussian_alpha = 2.5;
     }},
    {"Gaussian with alpha 0", {"-W3,0"}, [](outcome& o) { o.settings.window_function = 3; }},
    {"Gaussian with negative alpha", {"-W3,-1"}, [](outcome& o) { o.settings.window_function = 3; }},
    {"Gaussian with alpha not a number", {"-W3,nan"}, [](outcome& o) { o.settings.window_function = 3; }},
    {"Gaussian without a comma", {"-W3x"}, [](outcome& o) { o.settings.window_function = 3; }},
    {"Gaussian with alpha after a blank", {"-W3, 0.5"}, [](outcome& o) {
       o.settings.window_function = 3;
       o.gaussian_alpha = 0.5;
     }},
    {"Gaussian alpha kept by another window", {"-W3,2.5", "-W1"}, [](outcome& o) {
       // Choosing another window leaves the alpha alone, whereas the next case shows that a new
       // -W3 without a number puts it back to 1.0.
       o.settings.window_function = 1;
       o.gaussian_alpha = 2.5;
     }},
    {"Gaussian again resets alpha", {"-W3,2.5", "-W3"}, [](outcome& o) { o.settings.window_function = 3; }},
    {"a window number and a file name", {"-W1.txt"}, [](outcome& o) { o.settings.window_function = 1; }},
    {"a window number past 6", {"-W7"}, [](outcome& o) { o.settings.window_function = 7; }},
    {"punctuation is below A", {"-W.\\win.txt"}, [](outcome& o) { o.settings.window_function = -2; }},
    {"-W alone", {"-W"}, [](outcome& o) { o.settings.window_function = -48; }},
    {"codes above 127 are negative", {"-W\xE9"}, [](outcome& o) { o.settings.window_function = -23 - 48; }},
    {"a dump file", {"-Wwin.txt"}, [](outcome& o) { o.window_dump_path = "win.txt"; }},
    {"a dump file from A on", {"-WA"}, [](outcome& o) { o.window_dump_path = "A"; }},
    {"a dump file and a window", {"-W5", "-Wout/w.txt"}, [](outcome& o) {
       // The character after -W decides between the two uses. Below 'A' its code minus 48 is the
       // window number: '5' (53) gives 5, '.' (46) gives -2, and the zero that ends a bare -W
       // gives -48. From 'A' on, the rest of the argument is a dump file name, and the window
       // number stays as it was.
       o.settings.window_function = 5;
       o.window_dump_path = "out/w.txt";
     }},
    {"the last dump file", {"-Wa.txt", "-Wb.txt"}, [](outcome& o) { o.window_dump_path = "b.txt"; }},
    {"several switches", {"-S8000", "-F256", "-LA", "-G6", "-W2"}, [](outcome& o) {
       o.settings.sample_rate = 8000;
       o.settings.fft_length = 256;
       o.settings.log_amp_scale = 1;
       o.settings.db_octave_gain = 6;
       o.settings.gain_differences = 1;
       o.settings.window_function = 2;
     }},
};

// named_cases takes the test names from the what field, since a switch_case has no name field.
INSTANTIATE_TEST_SUITE_P(Switches, CommandLineSwitch, testing::ValuesIn(switch_cases),
                         support::named_cases{});

TEST_F(CommandLine, DumpPathPointsIntoTheArgument) {
  parse({"-Wwin.txt"});
  // Compares addresses, not text: the path is the argument itself from its third character on,
  // with no copy made. Whoever passes the arguments must keep them alive for as long as the path
  // is used.
  EXPECT_EQ(core::window_dump_path, arguments_.back().get()[0] + 2);
}

TEST_F(CommandLine, SwitchesOverrideWhatTheFileSet) {
  // These assignments stand in for a settings file already read; the parser starts from whatever
  // core::settings holds.
  core::settings.sample_rate = 11025;
  core::settings.log_amp_scale = 1;
  core::settings.window_function = 4;
  parse({"-S22050", "-LF"});
  EXPECT_EQ(core::settings.sample_rate, 22050);
  EXPECT_EQ(core::settings.log_amp_scale, 1);  // -L cannot switch a scale off
  EXPECT_EQ(core::settings.log_freq_scale, 1);
  EXPECT_EQ(core::settings.window_function, 4);
}

TEST_F(CommandLine, NormalisesValuesFromTheFileToo) {
  core::settings.db_octave_gain = 7;
  core::settings.fft_length = 2047;
  core::settings.top_db = 9;
  // With no switches at all the closing steps still run: 7 drops to 6, 2047 to 1024, and a top of
  // 9 above the base of 6 becomes 3.
  parse({});
  EXPECT_EQ(core::settings.db_octave_gain, 6);
  EXPECT_EQ(core::settings.gain_differences, 1);
  EXPECT_EQ(core::settings.fft_length, 1024);
  EXPECT_EQ(core::settings.top_db, 3);
}

TEST_F(CommandLine, NegativeCountAppliesNothing) {
  text_list args({"-S8000"});
  // The list does hold a switch, so an unchanged rate shows that the count decides and not the
  // closing null pointer. The environment may be null.
  command_line::parse_command_line(-1, args.get(), nullptr);
  EXPECT_EQ(core::settings.sample_rate, 44100);
}

// ---- The card's resources -----------------------------------------------------

TEST_F(CommandLine, ReadsBlasterAfterTheSwitches) {
  // BLASTER is found behind another variable, and its port is read as hexadecimal: A240 gives
  // 0x240.
  EXPECT_EQ(parse({"-S8000"}, {"PATH=/bin", "BLASTER=A240 I7 D3"}), "");
  EXPECT_EQ(core::settings.sb_port, 0x240);
  EXPECT_EQ(core::settings.sb_dma, 3);
  EXPECT_EQ(core::settings.sb_irq, 7);
  EXPECT_EQ(core::settings.sample_rate, 8000);
}

TEST_F(CommandLine, NoSwitchSetsTheResources) {
  // One byte for each of the three key waits that the unrecognised switches cause.
  keys_on_stdin keys("abc");
  parse({"-A300", "-D3", "-I7"}, {});  // unrecognised switches, each answered by a key
  EXPECT_EQ(core::settings.sb_port, 0x220);
  EXPECT_EQ(core::settings.sb_dma, 1);
  EXPECT_EQ(core::settings.sb_irq, 5);
}

TEST_F(CommandLineDeathTest, RefusesTheResourcesAfterTheSwitches) {
  const struct {
    const char* blaster;
    const char* console;
  } cases[] = {
      {"BLASTER=A220 I5 D4", "Only DMA channels 1-3 are supported.\n"},
      {"BLASTER=A220 I8 D1", "Only IRQs up to 7 are supported.\n"},
      {"BLASTER=A220 I10 D1", "Only IRQs up to 7 are supported.\n"},
      {"BLASTER=A220 I-1 D1", "Only IRQs up to 7 are supported.\n"},
      {"BLASTER=I9 D5", "Only DMA channels 1-3 are supported.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blaster);
    // The switches are valid and print nothing, so the console must hold the refusal alone. In the
    // last case both resources are out of range, and just the DMA message appears because that
    // check comes first.
    expect_end({"-S8000", "-F512"}, {c.blaster}, 1, c.console);
  }
}

TEST_F(CommandLineDeathTest, PassesChannelZeroAndNegativeChannels) {
  // Channel 0 is used as it is; a negative channel is refused at capture start.
  for (const char* blaster : {"BLASTER=D0 I0", "BLASTER=D-1 I7"}) {
    SCOPED_TRACE(blaster);
    // Code 99 shows that the parser returned, so neither check refused these values.
    expect_end({}, {blaster}, 99, "");
  }
}

// ---- Help ---------------------------------------------------------------------

TEST_F(CommandLineDeathTest, HelpPrintsEighteenLinesAndEnds) {
  // Help works after other switches and with more letters behind the H. In the last case the
  // program ends at -?, so -X adds no message and waits for no key.
  const strings cases[] = {{"-?"}, {"-H"}, {"-h"}, {"-Hx"}, {"-S8000", "-F512", "-?"}, {"-?", "-X"}};
  for (const strings& args : cases) {
    SCOPED_TRACE(args.back());
    expect_end(args, {}, 0, help_text);
  }
}

TEST_F(CommandLineDeathTest, HelpComesBeforeTheResourceChecks) {
  // Either of these resources would end the program with code 1; code 0 with the help text shows
  // that the switches are handled first.
  expect_end({"-?"}, {"BLASTER=D4 I9"}, 0, help_text);
}

TEST_F(CommandLineDeathTest, MessagesBeforeTheHelpStay) {
  // /? is a parameter and not a request for help, so it costs its message and parsing goes on to
  // -?.
  expect_end({"/?", "-?"}, {}, 0,
             std::string("Ignoring unrecognized parameter: /?  (use -? for help)\n") + help_text);
}

// ---- What is not a switch -----------------------------------------------------

TEST_F(CommandLine, ParametersCostAMessageAndNoKey) {
  // A single key serves the whole loop: if one of the parameters waited for a key, it would take
  // the z and the last check would fail.
  keys_on_stdin keys("z");
  const struct {
    const char* argument;
  } cases[] = {{"my.ini"}, {"/x"}, {"/?"}, {""}, {"S8000"}, {"+S8000"}};
  for (const auto& c : cases) {
    EXPECT_EQ(parse({c.argument}),
              std::string("Ignoring unrecognized parameter: ") + c.argument + "  (use -? for help)\n");
  }
  // S8000 and +S8000 look like rates, but without a leading '-' they must not set one.
  EXPECT_EQ(core::settings.sample_rate, 44100);
  EXPECT_EQ(dos::getch(), 'z');  // no wait took it
}

TEST_F(CommandLine, UnrecognisedSwitchesCostAMessageAndAKey) {
  const char* cases[] = {"-", "-X", "-x5", "-LX", "-L", "-l", "-A300", "-Q", "-1", "--"};
  for (const char* argument : cases) {
    SCOPED_TRACE(argument);
    // A new pipe for each argument: k answers the wait, and z shows that exactly one key was
    // taken. -L is in the list because it needs an A or an F after it.
    keys_on_stdin keys("kz");
    EXPECT_EQ(parse({argument}),
              std::string("Ignoring unrecognized switch: ") + argument + "\nHit any key to continue...\n");
    EXPECT_EQ(dos::getch(), 'z');  // the wait took the k
  }
}

TEST_F(CommandLine, EachUnrecognisedSwitchWaitsAndTheOthersApply) {
  // Two of the four switches are unrecognised, so a and b are used up and z remains. The valid
  // ones between and after them still take effect.
  keys_on_stdin keys("abz");
  EXPECT_EQ(parse({"-X", "-S8000", "-LZ", "-LA"}),
            "Ignoring unrecognized switch: -X\nHit any key to continue...\n"
            "Ignoring unrecognized switch: -LZ\nHit any key to continue...\n");
  EXPECT_EQ(core::settings.sample_rate, 8000);
  EXPECT_EQ(core::settings.log_amp_scale, 1);
  EXPECT_EQ(dos::getch(), 'z');
}

TEST_F(CommandLine, AnExtendedKeyIsOneKeyPress) {
  // The length is given because the text begins with a zero byte, at which a plain C string would
  // end. If the wait took one byte instead of the whole key, the ';' would be read next.
  keys_on_stdin keys(std::string("\0;z", 3));  // F1: 0 and its scan code 59
  parse({"-X"});
  EXPECT_EQ(dos::getch(), 'z');
}

// ---- The settings file name ---------------------------------------------------

struct file_name_case {
  strings args;  // after the program name
  const char* path;
  // The index of the first argument left for parse_command_line: 2 when the first argument was
  // taken as the file name, otherwise 1.
  int first_switch;
};

TEST(SettingsFileName, FromTheFirstArgument) {
  const file_name_case cases[] = {
      {{}, "VULY.INI", 1},
      {{"my.ini"}, "my.ini", 2},
      {{"my.ini", "-S8000"}, "my.ini", 2},
      {{"-S8000"}, "VULY.INI", 1},
      {{"-S8000", "my.ini"}, "VULY.INI", 1},
      {{"/x"}, "VULY.INI", 1},
      {{"/"}, "VULY.INI", 1},
      {{"-"}, "VULY.INI", 1},
      {{"dir/SETTINGS.INI"}, "dir/SETTINGS.INI", 2},
      {{"nineteen-characters"}, "nineteen-characters", 2},
      {{""}, "", 2},
  };
  for (const file_name_case& c : cases) {
    SCOPED_TRACE(c.path);
    // These tests do not use the PoweredOn fixture, so each case resets the settings itself.
    core::reset();
    // Overwrites the default name that the reset put there, so choose_settings_file has to write
    // VULY.INI itself, and any byte it leaves unwritten shows up as an x.
    std::memset(core::settings_path, 'x', sizeof core::settings_path);
    // The program name takes index 0, as in main, so the returned index counts from there.
    strings argv_texts{"vuly"};
    argv_texts.insert(argv_texts.end(), c.args.begin(), c.args.end());
    text_list argv(argv_texts);

    EXPECT_EQ(command_line::choose_settings_file(argv.count(), argv.get()), c.first_switch);

    EXPECT_STREQ(core::settings_path, c.path);
    // The rest of the field is zero: the name is saved back as it was read.
    for (size_t i = std::strlen(c.path); i < sizeof core::settings_path; ++i)
      EXPECT_EQ(core::settings_path[i], '\0') << "byte " << i;
  }
}

TEST(SettingsFileNameDeathTest, RefusesANameThatDoesNotFit) {
  // The first name has 20 characters, one more than the longest accepted; the second is far beyond
  // the limit.
  for (std::string name : {std::string("twenty-characters-xy"), std::string(200, 'n')}) {
    SCOPED_TRACE(name);
    auto child = [&] {
      std::fflush(stdout);
      // EXPECT_EXIT matches standard error, so standard output is joined to it and the message is
      // found on whichever of the two it is printed.
      dup2(STDERR_FILENO, STDOUT_FILENO);
      text_list argv({"vuly", name, "-S8000"});
      command_line::choose_settings_file(argv.count(), argv.get());
      // Reached if the name was accepted; 99 is not the expected code, so the test then fails.
      std::_Exit(99);
    };
    // The anchors make the message the whole output. The names consist of letters and hyphens, so
    // they can go into the pattern without escaping.
    EXPECT_EXIT(child(), testing::ExitedWithCode(1),
                "^Settings file name too long \\(19 characters at most\\): " + name + "\n$");
  }
}

TEST_F(CommandLine, ASlashArgumentIsAParameterNotAFile) {
  text_list argv({"vuly", "/x", "-S8000"});
  const int first = command_line::choose_settings_file(argv.count(), argv.get());
  // Stops the test on a wrong index, because the next call uses it to offset the argument array.
  ASSERT_EQ(first, 1);
  testing::internal::CaptureStdout();
  // Hands over the arguments as start-up would after the name is chosen: 3 - 1 = 2 remain, /x and
  // -S8000, without the program name.
  command_line::parse_command_line(int16_t(argv.count() - first), argv.get() + first, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Ignoring unrecognized parameter: /x  (use -? for help)\n");
  EXPECT_STREQ(core::settings_path, "VULY.INI");
  EXPECT_EQ(core::settings.sample_rate, 8000);
}

}  // namespace
