// SPDX-License-Identifier: MIT
#include "ui/command_line.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "capture/blaster.h"
#include "platform/api/dos.h"
#include "settings/settings.h"

namespace command_line {

namespace {

// Turns the program's arguments into settings. choose_settings_file fills core::settings_path and
// tells where the switches begin; parse_command_line then applies them in order, so of two
// switches for the same value the later one wins. The numbers go into core::settings as read, and
// are normalised only after the last switch, so none of them is in range before that.
constexpr const char* help_text[] = {
    "-Snumber sets the sampling rate.",
    "-Fnumber sets the length of the FFT.",
    "-Mnumber sets the scale maximum.",
    "-Bnumber sets the logarithmic base level (in tens of dB).",
    "-Tnumber sets the logarithmic top level (in tens of dB).",
    "-Gnumber sets the dB/octave gain factor.",
    "-Rnumber sets the reference frequency for dB/octave gains.",
    "-LA sets a logarithmic scale for the amplitude axis.",
    "-LF sets a logarithmic scale for the frequency axis.",
    "-W0 selects a Hamming window.  (offset sine) <--default",
    "-W1 selects a Hanning window.  (sine)",
    "-W2 selects a Blackman window. (two sines)",
    "-W3[,alpha] selects a Gaussian window.",
    "-W4 selects a Welch window.    (quadratic)",
    "-W5 selects a Parzen window.   (triangular)",
    "-W6 selects a Rectangular window.",
    "-Wfilename saves the windowing function to the specified file.",
    "-? or -H displays this message.",
};

// A long of the PC's C library is 32 bits and saturates there.
int32_t long_number(const char* text) {
  return int32_t(std::clamp<long>(std::strtol(text, nullptr, 10), INT32_MIN, INT32_MAX));
}

// Keeps the low 16 bits instead of saturating: 65544 becomes 8, and 40000 becomes -25536, which as
// an FFT length apply_limits later raises to 8.
int16_t short_number(const char* text) { return int16_t(uint16_t(uint32_t(long_number(text)))); }

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

[[noreturn]] void print_help() {
  for (const char* line : help_text) dos::console_printf("%s\n", line);
  dos::exit(0);
}

void unrecognised_switch(const char* argument) {
  dos::console_printf("Ignoring unrecognized switch: %s\n", argument);
  dos::console_printf("Hit any key to continue...\n");
  // One key press: a cursor or function key comes as 0 and its scan code.
  if (dos::getch() == 0) dos::getch();
}

// -W by its third character: a window number below 'A' (so the digits, the end
// of the text, punctuation and the codes 128..255, which are negative as signed
// characters), else the name of the file for the window dump.
void window_switch(const char* argument) {
  const signed char c = static_cast<signed char>(argument[2]);
  if (c >= 'A') {
    // Points into the argument itself, not at a copy, so the argument text must outlive the use of
    // the name.
    core::window_dump_path = argument + 2;
    return;
  }
  // A bare -W reads the terminator here and stores 0 - 48 = -48, which like other numbers outside
  // 0..6 builds the Hamming window.
  core::settings.window_function = int16_t(c - '0');
  if (core::settings.window_function != 3) return;
  core::gaussian_alpha = 0.0;
  // -W3,2.5 gives 2.5; -W3 alone leaves the 0.0 from above, which the next line turns into 1.0.
  if (argument[3] == ',') core::gaussian_alpha = std::strtod(argument + 4, nullptr);
  if (!(core::gaussian_alpha > 0.0)) core::gaussian_alpha = 1.0;  // also NaN
}

void apply_switch(const char* argument) {
  core::Settings& s = core::settings;
  // For a lone '-' this is one past the terminator; the default case below does not read through
  // it.
  const char* number = argument + 2;
  switch (upper(argument[1])) {
    case '?':
    // print_help does not return, so there is no fall-through into 'S', and switches after this
    // one are not looked at.
    case 'H': print_help();
    case 'S': s.sample_rate = long_number(number); break;
    case 'F': s.fft_length = short_number(number); break;
    case 'M': s.max_amp = float(std::strtod(number, nullptr)); break;
    case 'B': s.base_db = short_number(number); break;
    case 'T': s.top_db = short_number(number); break;
    case 'G': s.db_octave_gain = short_number(number); break;
    case 'R': s.reference_frequency = long_number(number); break;
    case 'L':
      switch (upper(argument[2])) {
        case 'A': s.log_amp_scale = 1; break;
        case 'F': s.log_freq_scale = 1; break;
        default: unrecognised_switch(argument); break;
      }
      break;
    case 'W': window_switch(argument); break;
    default: unrecognised_switch(argument); break;  // also a lone '-'
  }
}

}  // namespace

int choose_settings_file(int argc, char** argv) {
  std::memset(core::settings_path, 0, sizeof core::settings_path);
  if (argc < 2 || argv[1][0] == '-' || argv[1][0] == '/') {
    std::strcpy(core::settings_path, "VULY.INI");
    return 1;
  }
  // The terminator needs a place too: 19 characters fit the 20 bytes, 20 do not.
  if (std::strlen(argv[1]) >= sizeof core::settings_path) {
    dos::console_printf("Settings file name too long (%d characters at most): %s\n",
                        int(sizeof core::settings_path) - 1, argv[1]);
    dos::exit(1);
  }
  std::strcpy(core::settings_path, argv[1]);
  return 2;
}

void parse_command_line(int16_t count, char** arguments, char** environment) {
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    if (argument[0] != '-')
      dos::console_printf("Ignoring unrecognized parameter: %s  (use -? for help)\n", argument);
    else
      apply_switch(argument);
  }
  // Runs once after the loop, so a gain from before the switches is quantised as well as one from
  // -G: 7 becomes 6, and -5 becomes 0.
  core::quantise_gain();
  blaster::read_blaster(environment);
  blaster::check_resources();
  core::apply_limits();
}

}  // namespace command_line
