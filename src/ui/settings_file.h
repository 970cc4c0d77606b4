// SPDX-License-Identifier: MIT
// The settings file: one setting a line ("Sample rate: 44100"), read once at
// start-up over the defaults and written by the S key's prompt (ui/save_prompt).
// The format only: nothing here draws or asks.
#pragma once

#include "platform/api/dos.h"

namespace settings_file {

// Reads settings_path over the current settings. A missing file, unknown lines
// and malformed numbers change nothing; no value is checked here (the
// normalisation does that).
void read_settings_file();

// One line of the file matched against the 23 keys, as read_settings_file does
// with each line or 99-character piece (tests, fuzzing).
void read_settings_line(const char* line);

// The 23 settings, one a line in the order of the file, into a file open for
// writing; the caller closes it and tells whether the writes went through.
void write_settings(dos::File* file);

}  // namespace settings_file
