// The settings file: one setting a line ("Sample rate: 44100"), read once at
// start-up over the defaults and written by the S key; and the timed message of
// the status line that the S key and the spectrum export show.
#pragma once

#include <cstdint>

namespace settings_file {

// Reads settings_path over the current settings. A missing file, unknown lines
// and malformed numbers change nothing; no value is checked here (the
// normalisation does that).
void read_settings_file();

// The S key: asks for the file name on the status line (settings_path offered),
// writes the 23 settings, then redraws the header panel.
void save_settings();

// Shows text centred on the cleared status line in the current colour, until a
// key is pressed (and taken) or 3000 ms have passed.
void timed_message(const char* text);

// One line of the file matched against the 23 keys, as read_settings_file does
// with each line or 99-character piece (tests, fuzzing).
void read_settings_line(const char* line);

}  // namespace settings_file
