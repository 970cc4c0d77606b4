#include "platform/host/base/console.h"

#include <cstdio>

namespace host::console {

void vprint(const char* format, va_list args) {
  std::vprintf(format, args);
  std::fflush(stdout);
}

}  // namespace host::console
