// SPDX-License-Identifier: MIT
// The command line: each NUL-separated text of the input is one argument after
// the program name. The settings file name is chosen, the switches applied and
// the settings normalised; afterwards every normalised setting must be in range.
//
// parse_command_line ends the program on -? or -H and waits for a key after an
// unrecognised switch. So that a run neither ends nor blocks: inputs that ask
// for the help or hold a settings file name too long (both end the program by
// design) are skipped; standard input is the empty /dev/null, at whose end a key
// wait returns at once; the console goes to /dev/null. The environment is empty,
// so the resource checks pass.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "settings/settings.h"
#include "split_arguments.h"
#include "ui/command_line.h"

namespace {

bool asks_for_help(const std::string& argument) {
  return argument.size() >= 2 && argument[0] == '-' &&
         (argument[1] == '?' || argument[1] == 'H' || argument[1] == 'h');
}

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  int null_fd = open("/dev/null", O_RDWR);
  dup2(null_fd, STDIN_FILENO);
  dup2(null_fd, STDOUT_FILENO);
  close(null_fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::text_list argv(data, size, "vuly");
  for (int i = 1; i < argv.count(); ++i)
    if (asks_for_help(argv[i])) return -1;
  if (argv.count() >= 2 && std::strlen(argv[1].c_str()) >= sizeof core::settings_path) return -1;

  core::reset();
  const int first = command_line::choose_settings_file(argv.count(), argv.get());
  char* no_environment[] = {nullptr};
  command_line::parse_command_line(int16_t(argv.count() - first), argv.get() + first, no_environment);

  const core::Settings& s = core::settings;
  require(std::memchr(core::settings_path, 0, sizeof core::settings_path) != nullptr);
  require(s.sample_rate >= 5000 && s.sample_rate <= 88200);
  require(s.fft_length >= 8 && s.fft_length <= 2048 && (s.fft_length & (s.fft_length - 1)) == 0);
  require(s.top_db < s.base_db);
  require(s.max_amp >= 0.01f && s.max_amp <= 2.0f);
  require(s.db_octave_gain >= 0 && s.db_octave_gain <= 12 && s.db_octave_gain % 3 == 0);
  require(s.gain_differences * 6 + s.gain_half_step * 3 == s.db_octave_gain);
  require(core::gaussian_alpha > 0.0);
  require(s.sb_port == 0x220 && s.sb_dma == 1 && s.sb_irq == 5);
  if (core::window_dump_path != nullptr) {
    bool inside = false;
    for (int i = first; i < argv.count(); ++i) inside |= core::window_dump_path == argv.get()[i] + 2;
    require(inside);
  }
  return 0;
}
