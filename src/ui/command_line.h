// The command line: the settings file name, then switches that override the file.
#pragma once

#include <cstdint>

namespace command_line {

// The settings file name from the first argument. Returns the index of the first
// switch argument (1 or 2).
int choose_settings_file(int argc, char** argv);
// Applies count switches, then the gain quantisation, BLASTER with its checks, and
// the remaining normalisation.
void parse_command_line(int16_t count, char** arguments, char** environment);

}  // namespace command_line
