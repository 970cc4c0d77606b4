// SPDX-License-Identifier: MIT
// Files by host path, written whole or not at all.
//
// A writer puts the data into a temporary file in the target's folder; commit()
// flushes it to the disk and only then renames it over the target, so that the
// target holds either its old contents or every byte of the new ones. On any
// failure the temporary file is removed and the old file is left as it was. A
// target that is a symbolic link is written through: the file it leads to is
// replaced and the link stays.
#pragma once

#include <cstdio>
#include <string>

namespace host::files {

// A name as the program gives it: a backslash stands for '/'.
std::string host_path(const char* name);

// Names are case-blind, as on DOS: each part of path is taken as it stands when it
// exists, else as the one entry of its folder whose name differs only in case
// (none, or several: as it stands). So a name typed in capitals finds the file
// that an earlier run wrote in small letters, and a new file keeps the name given.
std::string case_blind(const std::string& path);

struct writer {
  FILE* stream = nullptr;  // write here between begin() and commit()/abandon()
  std::string target;
  std::string temporary;
  int error = 0;           // errno of the first write that went wrong: commit() refuses
  int mode = 0;            // the permission bits the new file gets
  int slot = -1;           // where remove_temporaries() finds the temporary file
};

// Could target be written now: a name whose folder exists and may be written,
// no longer than the folder allows, and no directory or file that the user may
// not write in its place. A link is followed. false with the reason ("PATH:
// Permission denied"). The errors of this module quote at most 60 characters of
// a name (printable.h), then give the reason whole.
bool writable(const std::string& target, std::string* error);

// Creates the temporary file for target. false, with the reason, if it cannot.
bool begin(writer* w, const std::string& target, std::string* error);
// replace false: fails, leaving the existing file alone, if target exists.
bool commit(writer* w, std::string* error, bool replace = true);
void abandon(writer* w);

// Removes the temporary file of every write in progress, for a process that ends
// at a fatal signal. Async-signal-safe.
void remove_temporaries();

}  // namespace host::files
