// SPDX-License-Identifier: MIT
// The S key's prompt: the file name asked for on the status line, the settings
// written to it, and what went wrong shown there for a while.
#pragma once

namespace save_prompt {

// Asks for the file name (settings_path offered), writes the 23 settings, then
// redraws the header panel, and in freeze mode the line that tells how to go on.
// The typed name becomes settings_path even when the file cannot be made.
void save_settings();

}  // namespace save_prompt
