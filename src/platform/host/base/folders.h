// SPDX-License-Identifier: MIT
// The program's current folder, where its settings file, exports and F12
// screenshots go: the one the command was typed in, the one --dir names, or
// vuly's own under the user's data folder (--data-dir, which the menu entry
// uses). Paths that the command line gives the host (a --screenshot written at
// the end) are taken from where the command was typed, whichever it is.
#pragma once

#include <string>

namespace host::folders {

// vuly's folder under the user's data folder: $XDG_DATA_HOME/vuly, or
// HOME/.local/share/vuly where XDG_DATA_HOME is unset, empty or not absolute (the
// base directory rules ignore a relative one). "" when home is no absolute path
// either. Either argument may be null.
std::string data_folder(const char* xdg_data_home, const char* home);

// Makes path and the folders above it that are missing, each readable by the
// user alone, as the base directory rules ask of the folders they create. A
// path that is there and a folder is left as it is. false with the reason
// ("PATH: Permission denied").
bool make(const std::string& path, std::string* why);

// A relative path taken from the current folder, as an absolute one; "" and an
// absolute path as they stand.
std::string from_here(const std::string& path);

// The current folder becomes path; false with the reason.
bool enter(const std::string& path, std::string* why);

// path with home at its front written "~", for a window's title.
std::string shown(const std::string& path, const char* home);

}  // namespace host::folders
