// SPDX-License-Identifier: MIT
// The command line: the settings file name, then switches that override the file.
//
//   vuly [SETTINGS-FILE] [-Snumber] [-Fnumber] [-Mnumber] [-Bnumber] [-Tnumber]
//        [-Gnumber] [-Rnumber] [-LA] [-LF] [-W0..-W6 | -W3,alpha | -Wfilename] [-?|-H]
//
// Switch letters are case-insensitive; numbers follow the letter at once and are
// read as the C library reads them (nothing reports a malformed number; the
// normalisation brings the settings it covers into range).
#pragma once

#include <cstdint>

namespace command_line {

// The settings file name from the first argument: a first argument that begins
// with neither '-' nor '/' names it, else it is "VULY.INI". Returns the index of
// the first switch argument (1 or 2). A name of 20 characters or more does not
// fit settings_path: a line on the console and exit code 1.
int choose_settings_file(int argc, char** argv);

// Applies count switches in order, then the gain quantisation, BLASTER with its
// checks, and the remaining normalisation. -? or -H prints the help and ends the
// program with exit code 0; an unrecognised switch costs a message and a key.
void parse_command_line(int16_t count, char** arguments, char** environment);

}  // namespace command_line
