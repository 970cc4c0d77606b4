// SPDX-License-Identifier: MIT
// The BLASTER walk over an environment list: each NUL-separated text of the
// input is one entry. The checks, which end the program, are not run; a
// wrongly parsed field shows as a read outside an entry or a mismatch with the
// field letters that the walk may set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "capture/blaster.h"
#include "settings/settings.h"
#include "split_arguments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::text_list environment(data, size);
  core::reset();
  blaster::read_blaster(environment.get());

  // A resource can change only if the first BLASTER entry has its letter.
  for (int i = 0; i < environment.count(); ++i) {
    const std::string& entry = environment[i];
    blaster::parse_hex(entry.c_str());
    if (!blaster::is_blaster_entry(entry.c_str())) continue;
    const core::Settings defaults;
    const std::string value = entry.size() > 8 ? entry.substr(8) : std::string();
    if (value.find('A') == std::string::npos && core::settings.sb_port != defaults.sb_port) std::abort();
    if (value.find('D') == std::string::npos && core::settings.sb_dma != defaults.sb_dma) std::abort();
    if (value.find('I') == std::string::npos && core::settings.sb_irq != defaults.sb_irq) std::abort();
    break;
  }
  return 0;
}
