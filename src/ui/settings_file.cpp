#include "ui/settings_file.h"

namespace settings_file {

// The settings file is not read yet: the built-in defaults stand.
void read_settings_file() {}

}  // namespace settings_file
