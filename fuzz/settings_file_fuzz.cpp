// SPDX-License-Identifier: MIT
// The settings-file reader over any file: lines and 99-character pieces through
// the real file services. Nothing it reads may put a NaN or an infinity into the
// settings, and nothing may read or write outside the line.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "settings/settings.h"
#include "ui/settings_file.h"

namespace {

// One file for every input, in the temporary folder, under a name that fits the
// 19 characters of settings_path: "/tmp/vsf" and at most 7 digits of the pid.
const std::string& file_name() {
  static const std::string name = "/tmp/vsf" + std::to_string(getpid() % 10000000) + ".ini";
  static const int removed_at_exit = std::atexit([] { unlink(name.c_str()); });
  (void)removed_at_exit;
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(file_name().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  core::reset();
  std::snprintf(core::settings_path, sizeof core::settings_path, "%s", file_name().c_str());
  settings_file::read_settings_file();

  const core::Settings& s = core::settings;
  for (float v : {s.max_amp, s.base_frequency, s.frequency_factor, s.decay_factor})
    if (!std::isfinite(v)) std::abort();
  return 0;
}
