// SPDX-License-Identifier: MIT
// The keyboard commands in live mode: each key's arithmetic, limits and wraps,
// what it rebuilds and what it redraws.
#include "ui/keyboard_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/analyser.h"
#include "support/case_name.h"

namespace {

using core::settings;

// One row of the parameterised test. The fixture runs before, starts the analyser, feeds it keys,
// calls handle_key once for each command in the script, then runs check. The script is parsed a
// second time by the test body to count those commands, so it has to be valid key_script text. The
// callbacks take no arguments because they work on the global settings and run_state.
struct key_case {
  const char* name;
  std::function<void()> before;  // settings before start-up
  const char* keys;              // one handle_key per key; a prompt reads the rest
  std::function<void()> check;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// key_case. Without it a failing case would be printed as raw bytes.
void PrintTo(const key_case& c, std::ostream* out) { *out << c.name << " [" << c.keys << "]"; }

// Stands in the before column for cases that begin from the defaults. The test calls before
// unconditionally, and an empty std::function would throw there.
void none() {}

// handle_key until the script is used up (the headless keyboard then answers Esc).
int16_t press(int count) {
  // A count of 0 gives 1, and otherwise the result is that of the last call: a 0 from an earlier
  // key is overwritten by the keys after it.
  int16_t result = 1;
  for (int i = 0; i < count; ++i) result = keyboard_commands::handle_key();
  return result;
}

const std::vector<key_case>& key_cases() {
  // The rows lean on the defaults, 44100 Hz and length 1024, so f gives 2048 and F gives 512. On
  // the linear axis the span is 22050 / factor: with factor 2 it is 11025 Hz, and an eighth of
  // that is the 44100 / 32 = 1378.125 Hz expected of one Right.
  static const std::vector<key_case> cases = {
      // FFT length: 8 .. 2048 and round again.
      {"LowerFDoubles", none, "f", [] { EXPECT_EQ(settings.fft_length, 2048); }},
      {"LowerFAt2048Gives8", [] { settings.fft_length = 2048; }, "f",
       [] { EXPECT_EQ(settings.fft_length, 8); }},
      {"CapitalFHalves", none, "F", [] { EXPECT_EQ(settings.fft_length, 512); }},
      {"CapitalFAt8Gives2048", [] { settings.fft_length = 8; }, "F",
       [] { EXPECT_EQ(settings.fft_length, 2048); }},
      // Windows 0 .. 6 and round again; a number from the file outside them moves too.
      {"LowerWNext", none, "w", [] { EXPECT_EQ(settings.window_function, 1); }},
      {"LowerWAt6Gives0", [] { settings.window_function = 6; }, "w",
       [] { EXPECT_EQ(settings.window_function, 0); }},
      {"CapitalWAt0Gives6", none, "W", [] { EXPECT_EQ(settings.window_function, 6); }},
      {"CapitalWFromNine", [] { settings.window_function = 9; }, "W",
       [] { EXPECT_EQ(settings.window_function, 8); }},
      // The sampling rate prompt.
      {"RateTyped", none, "R \"8000\" Enter", [] { EXPECT_EQ(settings.sample_rate, 8000); }},
      {"RateBelowTheLimit", none, "r \"3000\" Enter", [] { EXPECT_EQ(settings.sample_rate, 5000); }},
      {"RateAboveTheLimit", none, "R \"99999\" Enter", [] { EXPECT_EQ(settings.sample_rate, 88200); }},
      {"RateFromItsLeadingDigits", none, "R \"12A34\" Enter",
       [] { EXPECT_EQ(settings.sample_rate, 5000); }},
      {"RateOfLettersIsTheLowest", none, "R \"A\" Enter", [] { EXPECT_EQ(settings.sample_rate, 5000); }},
      {"RateOfSixDigitsKeepsFive", none, "R \"220500\" Enter",
       [] { EXPECT_EQ(settings.sample_rate, 22050); }},
      {"RateEscLeavesIt", none, "R \"8000\" Esc", [] { EXPECT_EQ(settings.sample_rate, 44100); }},
      // Home and End.
      {"HomeOnTheLogAxisGoesToBinOne",
       [] { settings.log_freq_scale = 1, settings.base_frequency = 3000.0f; }, "Home",
       [] { EXPECT_FLOAT_EQ(settings.base_frequency, 44100.0f / 1024); }},
      {"HomeOnTheLinearAxis",
       [] { settings.frequency_factor = 4.0f, settings.base_frequency = 3000.0f; }, "Home",
       [] { EXPECT_EQ(settings.base_frequency, 0.0f); }},
      {"EndGoesToHalfTheRate", [] { settings.frequency_factor = 4.0f; }, "End",
       [] {
         // The span at factor 4 is 22050 / 4 = 5512.5 Hz, so the axis has to begin at 16537.5 Hz
         // for its upper end to meet half the rate.
         EXPECT_FLOAT_EQ(settings.base_frequency, 22050.0f - 44100.0f / 8);
         EXPECT_FLOAT_EQ(run_state::max_frequency, 22050.0f);
       }},
      // Shifting by an eighth of the span, where there is room.
      {"LeftAtTheLowestDoesNothing", [] { settings.frequency_factor = 2.0f; }, "Left",
       [] { EXPECT_EQ(settings.base_frequency, 0.0f); }},
      {"RightAtHalfTheRateDoesNothing", none, "Right", [] { EXPECT_EQ(settings.base_frequency, 0.0f); }},
      {"RightLinear", [] { settings.frequency_factor = 2.0f; }, "Right",
       [] { EXPECT_FLOAT_EQ(settings.base_frequency, 44100.0f / 32); }},
      {"RightThenLeftLinear", [] { settings.frequency_factor = 2.0f; }, "Right Right Left",
       [] { EXPECT_FLOAT_EQ(settings.base_frequency, 44100.0f / 32); }},
      {"RightLog",
       [] { settings.log_freq_scale = 1, settings.frequency_factor = 2.0f; }, "Right",
       [] {
         // The full logarithmic axis runs from bin 1 to bin 512, a ratio of 512. Factor 2 halves
         // its logarithm and the shift is an eighth of that, hence ln 512 / 16 = 0.39. One step
         // multiplies the base by about 1.477, from 43.07 Hz to 63.6 Hz.
         EXPECT_FLOAT_EQ(settings.base_frequency,
                         float(44100.0 / 1024 * std::exp(std::log(512.0) / 16.0)));
       }},
      // Widening and narrowing about the centre.
      {"CtrlRightNarrowsAboutTheCentre", none, "Ctrl-Right",
       [] {
         // One step multiplies the factor by the fourth root of 2. The span shrinks from 22050 to
         // 22050 / 1.1892 = 18541.8 Hz, and half of what was lost goes to either side: the base
         // rises to 1754.1 Hz and the top falls to 20295.9 Hz.
         EXPECT_FLOAT_EQ(settings.frequency_factor, 1.18920711f);
         EXPECT_NEAR(settings.base_frequency, 1754.1, 0.05);
         EXPECT_NEAR(run_state::max_frequency, 20296, 1);
       }},
      {"CtrlRightThenCtrlLeftComesBack", none, "Ctrl-Right Alt-Left",
       [] {
         // These compare exactly, so a rounding remainder left by one step in and one step out
         // would fail the case. The way back has to land on 1 and 0 themselves.
         EXPECT_EQ(settings.frequency_factor, 1.0f);
         EXPECT_EQ(settings.base_frequency, 0.0f);
       }},
      {"CtrlLeftAtOneDoesNothing", none, "Ctrl-Left", [] { EXPECT_EQ(settings.frequency_factor, 1.0f); }},
      {"CtrlRightAtSixteenDoesNothing", [] { settings.frequency_factor = 16.0f; }, "Alt-Right",
       [] {
         // At the limit the base has to stay put as well. A key that still recentred the axis
         // would move it away from 0 even with the factor unchanged.
         EXPECT_EQ(settings.frequency_factor, 16.0f);
         EXPECT_EQ(settings.base_frequency, 0.0f);
       }},
      {"NarrowingStopsAtSixteen", [] { settings.frequency_factor = 15.0f; }, "Ctrl-Right",
       [] { EXPECT_EQ(settings.frequency_factor, 16.0f); }},
      {"NarrowLogKeepsTheGeometricCentre", [] { settings.log_freq_scale = 1; }, "Ctrl-Right",
       [] {
         // On a logarithmic axis the centre is the geometric mean of the ends: base 43.07 Hz and
         // top 22050 Hz give about 974.5 Hz. The visible part covers ln 512 / ff, so its middle
         // lies half of that above the logarithm of the new base.
         const double base = 44100.0 / 1024, top = base * 512;
         const double ff = settings.frequency_factor;
         // The tolerance applies to a logarithm, so 1e-5 means about a thousandth of a percent, or
         // 0.01 Hz near 974 Hz.
         EXPECT_NEAR(std::log(settings.base_frequency) + std::log(512.0) / ff / 2,
                     (std::log(base) + std::log(top)) / 2, 1e-5);
       }},
      // The logarithmic amplitude axis, in tens of dB.
      {"LogUp", [] { settings.log_amp_scale = 1; }, "Up",
       [] { EXPECT_EQ(settings.base_db, 7); EXPECT_EQ(settings.top_db, 1); }},
      {"LogUpThenDown", [] { settings.log_amp_scale = 1; }, "Up Down",
       [] { EXPECT_EQ(settings.base_db, 6); EXPECT_EQ(settings.top_db, 0); }},
      {"LogDownAtTheTopDoesNothing", [] { settings.log_amp_scale = 1; }, "Down",
       [] { EXPECT_EQ(settings.base_db, 6); EXPECT_EQ(settings.top_db, 0); }},
      {"LogUpAtTheBottomDoesNothing",
       [] { settings.log_amp_scale = 1, settings.base_db = 10, settings.top_db = 4; }, "Up",
       [] { EXPECT_EQ(settings.base_db, 10); EXPECT_EQ(settings.top_db, 4); }},
      {"LogAltDownAtThirtyDbDoesNothing",
       [] { settings.log_amp_scale = 1, settings.top_db = 3; }, "Alt-Down",
       [] { EXPECT_EQ(settings.base_db, 6); EXPECT_EQ(settings.top_db, 3); }},
      {"LogCtrlDownNarrowsFromBelow", [] { settings.log_amp_scale = 1; }, "Ctrl-Down Ctrl-Down",
       [] { EXPECT_EQ(settings.base_db, 4); EXPECT_EQ(settings.top_db, 0); }},
      {"LogAltUpWidensDownwards", [] { settings.log_amp_scale = 1; }, "Alt-Up",
       [] { EXPECT_EQ(settings.base_db, 7); EXPECT_EQ(settings.top_db, 0); }},
      {"LogAltUpAtTheBottomWidensUpwards",
       [] { settings.log_amp_scale = 1, settings.base_db = 10, settings.top_db = 2; }, "Alt-Up",
       [] { EXPECT_EQ(settings.base_db, 10); EXPECT_EQ(settings.top_db, 1); }},
      {"LogCtrlUpAtBothEndsDoesNothing",
       [] { settings.log_amp_scale = 1, settings.base_db = 10, settings.top_db = 0; }, "Ctrl-Up",
       [] { EXPECT_EQ(settings.base_db, 10); EXPECT_EQ(settings.top_db, 0); }},
      // The linear amplitude axis: all forms alike.
      {"LinearUpSteps", none, "Up Ctrl-Up Alt-Up", [] { EXPECT_NEAR(settings.max_amp, 0.7, 1e-6); }},
      {"LinearDownAtTheTopDoesNothing", [] { settings.max_amp = 2.0f; }, "Down",
       [] { EXPECT_EQ(settings.max_amp, 2.0f); }},
      {"LinearDownStopsAtTwo", [] { settings.max_amp = 1.95f; }, "Alt-Down",
       [] { EXPECT_EQ(settings.max_amp, 2.0f); }},
      {"LinearUpStopsAtAHundredth", [] { settings.max_amp = 0.015f; }, "Up Up",
       [] { EXPECT_EQ(settings.max_amp, 0.01f); }},
      // Decay.
      {"PlusSquaresTheFactor", none, "+", [] { EXPECT_FLOAT_EQ(settings.decay_factor, 0.9025f); }},
      {"EqualsSquaresTheFactor", none, "= =",
       [] { EXPECT_FLOAT_EQ(settings.decay_factor, 0.9025f * 0.9025f); }},
      {"MinusTakesTheRoot", none, "-", [] { EXPECT_NEAR(settings.decay_factor, 0.97468, 1e-5); }},
      {"UnderscoreTakesTheRoot", none, "_ +", [] { EXPECT_NEAR(settings.decay_factor, 0.95, 1e-6); }},
      {"DTogglesDecay", none, "D", [] { EXPECT_EQ(settings.decay_mode, 1); }},
      {"DTwice", none, "d d", [] { EXPECT_EQ(settings.decay_mode, 0); }},
      // Gains, with their derived fields.
      {"Gain3", none, "3",
       [] {
         // The gain splits into 6 dB for each difference and 3 dB for a half step. 3 is a half
         // step alone, 9 is 6 + 3 with both fields at 1, and 12 is two differences.
         EXPECT_EQ(settings.db_octave_gain, 3);
         EXPECT_EQ(settings.gain_half_step, 1); EXPECT_EQ(settings.gain_differences, 0);
       }},
      {"Gain6", none, "6",
       [] { EXPECT_EQ(settings.db_octave_gain, 6); EXPECT_EQ(settings.gain_differences, 1); }},
      {"Gain9", none, "9",
       [] {
         EXPECT_EQ(settings.db_octave_gain, 9);
         EXPECT_EQ(settings.gain_half_step, 1); EXPECT_EQ(settings.gain_differences, 1);
       }},
      {"Gain12FromOne", none, "1",
       [] { EXPECT_EQ(settings.db_octave_gain, 12); EXPECT_EQ(settings.gain_differences, 2); }},
      {"Gain12FromTwo", none, "2", [] { EXPECT_EQ(settings.db_octave_gain, 12); }},
      {"Gain0", [] { core::set_gain(9); }, "0",
       [] {
         // The case begins at 9 dB, where both derived fields are 1. From the default gain of 0 it
         // would pass even if the key did nothing.
         EXPECT_EQ(settings.db_octave_gain, 0);
         EXPECT_EQ(settings.gain_half_step, 0); EXPECT_EQ(settings.gain_differences, 0);
       }},
      {"DigitsWithoutACommand", none, "4 5 7 8", [] { EXPECT_EQ(settings.db_octave_gain, 0); }},
      // Toggles.
      {"XTogglesTheFrequencyAxis", none, "X",
       [] {
         // A logarithmic axis cannot begin at 0 Hz, so the switch has to lift the default base of
         // 0 to 44100 / 1024 = 43.07 Hz.
         EXPECT_EQ(settings.log_freq_scale, 1);
         EXPECT_FLOAT_EQ(settings.base_frequency, 44100.0f / 1024) << "raised to bin 1";
       }},
      {"YTogglesTheAmplitudeAxis", none, "y", [] { EXPECT_EQ(settings.log_amp_scale, 1); }},
      {"PTogglesThePeakReadout", none, "P", [] { EXPECT_EQ(run_state::peak_display, 1); }},
      {"BTogglesThePalette", none, "b",
       [] {
         EXPECT_EQ(run_state::mono_palette, 1);
         uint8_t r, g, b;
         // The colours are read back from the DAC, so this proves that the palette was loaded and
         // not just that the flag flipped. A DAC component goes up to 63, so the sum reaches 189
         // only when all three are at their maximum.
         pc::vga::get_dac(60, &r, &g, &b);
         EXPECT_EQ(r + g + b, 3 * 63) << "the graph is white";
       }},
      {"BTwiceBringsTheColoursBack", none, "B B",
       [] {
         uint8_t r, g, b;
         pc::vga::get_dac(60, &r, &g, &b);
         // These are the default graph colour from the settings, which the second B has to load
         // again over the white.
         EXPECT_EQ(r, 30); EXPECT_EQ(g, 35); EXPECT_EQ(b, 60);
       }},
      // Header pages: information, help 1, help 2, information.
      {"HCyclesThePages", none, "H", [] { EXPECT_EQ(run_state::help_page, 1); }},
      {"QuestionMarkAndSlash", none, "? /", [] { EXPECT_EQ(run_state::help_page, 2); }},
      {"ThreePagesComeRound", none, "h ? /", [] { EXPECT_EQ(run_state::help_page, 0); }},
  };
  return cases;
}

// Uses WithParamInterface instead of TestWithParam because the analyser fixture already brings in
// testing::Test, and a second copy of that base would be ambiguous.
class KeyboardCommand : public analyser::Analyser, public testing::WithParamInterface<key_case> {};

// Runs one row. The order matters: before has to set the fields while start-up can still take them
// in, and the keys are queued once the analyser is up. The number of calls is worked out from the
// script, so a row needs no count of its own.
TEST_P(KeyboardCommand, ChangesTheSettings) {
  const key_case& c = GetParam();
  c.before();
  start();
  keys(c.keys);
  // One handle_key per top-level key: a prompt reads its own keys.
  std::vector<host::key_script::token> tokens;
  std::string error;
  ASSERT_TRUE(host::key_script::parse(c.keys, &tokens, &error));
  int commands = 0;
  bool in_prompt = false;
  // Counts the keys that reach handle_key itself. In R "8000" Enter the R counts and opens the
  // prompt, and all that follows up to and including Enter belongs to the prompt, so the script is
  // one command. Up Ctrl-Up Alt-Up is three.
  for (const auto& t : tokens) {
    const bool prompt_key = t.value == 'R' || t.value == 'r';
    // Counted before the flag changes below, so the R that opens a prompt is included and the
    // Enter or Esc that closes it is not.
    if (!in_prompt) ++commands;
    if (prompt_key && !in_prompt) in_prompt = true;
    else if (in_prompt && (t.value == '\r' || t.value == 27)) in_prompt = false;
  }
  // No row uses a key that leaves live mode, so the last call has to return 1. This guards the
  // count too: one call too many would meet the Esc of an exhausted script and return 0.
  EXPECT_EQ(press(commands), 1);
  c.check();
}

// The last argument names the tests. gtest accepts letters, digits and underscores there, a form
// the name fields in the table keep to.
INSTANTIATE_TEST_SUITE_P(Keys, KeyboardCommand, testing::ValuesIn(key_cases()),
                         support::named_cases{});

class KeyboardCommands : public analyser::Analyser {};

TEST_F(KeyboardCommands, TheWaysOutReturnZeroTheRestOne) {
  start();
  // A way out is reported through the return value alone, so one started analyser can serve all
  // four keys in turn.
  for (const char* key : {"q", "Q", "Esc", "Ctrl-C"}) {
    keys(key);
    EXPECT_EQ(keyboard_commands::handle_key(), 0) << key;
  }
  // Keys without a command, among them F1, which is an extended key, and a digit that sets no
  // gain. If one of them were not delivered, the exhausted script would answer Esc and the result
  // would be 0.
  for (const char* key : {"F1", "Tab", "Ctrl-A", "4", "Enter", "J", "Backspace"}) {
    keys(key);
    EXPECT_EQ(keyboard_commands::handle_key(), 1) << key;
  }
}

TEST_F(KeyboardCommands, ALengthChangeClearsTheHeldPowersAndTheSpectrum) {
  start();
  // The fill covers the longest length, 2048 samples and their 1024 powers, so that the entries
  // beyond the new length can show where the clearing stops.
  for (int i = 0; i < 1024; ++i) renderer::decay_power[i] = 7;
  for (int i = 0; i < 2048; ++i) fft::fft_data[i] = 7;
  keys("F");
  keyboard_commands::handle_key();
  EXPECT_EQ(fft::fft_table_length, 512);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(renderer::decay_power[i], 0) << i;
  // F takes the length from 1024 to 512, which has 256 powers, so index 256 is the first one that
  // must still hold the fill.
  EXPECT_EQ(renderer::decay_power[256], 7) << "only the new length's half";
  for (int i = 0; i < 512; ++i) ASSERT_EQ(fft::fft_data[i], 0) << i;
  EXPECT_EQ(fft::fft_data[512], 7);
}

TEST_F(KeyboardCommands, DecayOnClearsTheHeldPowersAndOffKeepsThem) {
  start();
  for (int i = 0; i < 1024; ++i) renderer::decay_power[i] = 7;
  keys("D");
  keyboard_commands::handle_key();
  EXPECT_EQ(renderer::decay_power[0], 0);
  EXPECT_EQ(renderer::decay_power[511], 0);
  // The marker is written after decay went on, since that first D clears the array. It can then be
  // lost only through the second D.
  renderer::decay_power[3] = 9;
  keys("D");
  keyboard_commands::handle_key();
  EXPECT_EQ(renderer::decay_power[3], 9);
}

TEST_F(KeyboardCommands, TheRateRestartsCaptureAndShowsOnTheHeader) {
  start();
  keys("R \"8000\" Enter");
  keyboard_commands::handle_key();
  EXPECT_TRUE(capture::capture_running());
  EXPECT_FLOAT_EQ(run_state::max_frequency, 4000.0f);
  // The header is copied as the command left it, then drawn afresh from the current settings.
  // Equal pixels mean that the command had already brought the header up to date.
  const std::vector<uint8_t> header = analyser::area(0, 0, 639, 93);
  layout::draw_info_header();
  EXPECT_EQ(analyser::area(0, 0, 639, 93), header);
}

TEST_F(KeyboardCommands, LinearAmplitudeStepsAllTheWayUpAndDown) {
  start();
  std::vector<double> got;
  for (int i = 0; i < 20; ++i) {
    keys("Up");
    keyboard_commands::handle_key();
    got.push_back(settings.max_amp);
  }
  // The step is 0.1 down to 0.1 and 0.01 below that. Nine steps reach 0.1, nine more reach 0.01,
  // and the last two keys stay at the limit.
  const double up[] = {0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1, 0.09,
                       0.08, 0.07, 0.06, 0.05, 0.04, 0.03, 0.02, 0.01, 0.01, 0.01};
  for (int i = 0; i < 20; ++i) EXPECT_NEAR(got[size_t(i)], up[i], 1e-5) << i;
  got.clear();
  for (int i = 0; i < 30; ++i) {
    keys("Down");
    keyboard_commands::handle_key();
    got.push_back(settings.max_amp);
  }
  // The same steps upwards: nine of 0.01 take 0.01 to 0.1, then nineteen of 0.1 arrive at 2.0 with
  // index 27. The two keys after that have to give the limit exactly, free of the rounding
  // gathered on the way.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[size_t(i)], 0.02 + 0.01 * i, 1e-5) << i;
  for (int i = 9; i < 28; ++i) EXPECT_NEAR(got[size_t(i)], 0.2 + 0.1 * (i - 9), 1e-5) << i;
  EXPECT_EQ(got[28], 2.0f);
  EXPECT_EQ(got[29], 2.0f);
}

TEST_F(KeyboardCommands, WindowAndGainLinesAreRedrawnOnTheInformationPageOnly) {
  start();
  keys("w 6");
  press(2);
  const std::vector<uint8_t> header = analyser::area(0, 0, 639, 93);
  layout::draw_info_header();
  EXPECT_EQ(analyser::area(0, 0, 639, 93), header) << "the lines show Hanning and 6 dB";

  keys("H");
  keyboard_commands::handle_key();
  const std::vector<uint8_t> help = analyser::area(0, 0, 639, 93);
  keys("w 9");
  press(2);
  // Shows that both keys were taken while the help page was up. Without this, unchanged pixels
  // below would prove nothing.
  EXPECT_EQ(settings.window_function, 2);
  EXPECT_EQ(settings.db_octave_gain, 9);
  EXPECT_EQ(analyser::area(0, 0, 639, 93), help) << "a help page stays as it was";
}

TEST_F(KeyboardCommands, AWindowOutsideTheTableShowsTheOneBuilt) {
  settings.window_function = 20;
  start();
  keys("W");
  keyboard_commands::handle_key();
  // The stored number moves from 20 to 19 and is not pulled into 0 .. 6, while the header names
  // the window in use.
  EXPECT_EQ(settings.window_function, 19);
  EXPECT_EQ(analyser::shows(170, 38, 470, 48, graphics::CENTER_TEXT,
                            {{320, 38, "Hamming window function"}}),
            "");
}

TEST_F(KeyboardCommands, PeakLabelComesAndGoes) {
  start();
  keys("P");
  keyboard_commands::handle_key();
  // The run of blanks in the label is room for the frequency, which is not drawn yet since no
  // render pass has run.
  EXPECT_EQ(analyser::shows(496, 470, 639, 477, graphics::LEFT_TEXT, {{496, 470, "Peak at         Hz"}}),
            "");
  keys("p");
  keyboard_commands::handle_key();
  // With an empty list of texts the same rectangle has to be bare again.
  EXPECT_EQ(analyser::shows(496, 470, 639, 477, graphics::LEFT_TEXT, {}), "");
}

TEST_F(KeyboardCommands, RedrawLeavesTheScreenAsStartUpDrewItAndResetsTheBars) {
  start();
  renderer::render_pass();
  const std::vector<uint8_t> fresh = screen_pixels::screen();
  // Spoils both things a redraw has to restore: the column heights kept between render passes and
  // all the pixels. Heights left at 200 would describe bars that are no longer on the screen.
  for (int16_t& top : renderer::column_height) top = 200;
  graphics::setfillstyle(graphics::SOLID_FILL, 5);
  graphics::bar(0, 0, 639, 479);
  keys("V");
  keyboard_commands::handle_key();
  for (int16_t top : renderer::column_height) ASSERT_EQ(top, 380);
  renderer::render_pass();
  // The first picture was taken after a render pass, so a second pass is needed before the two can
  // be compared.
  EXPECT_EQ(screen_pixels::first_difference(screen_pixels::screen(), fresh), "");
}

}  // namespace
