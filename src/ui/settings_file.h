// The settings file.
#pragma once

namespace settings_file {

// Reads settings_path over the current settings; a missing file changes nothing.
void read_settings_file();

}  // namespace settings_file
