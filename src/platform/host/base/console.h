// The text console: standard output, flushed at every call, so that what the
// program printed is seen before a key wait or a crash.
#pragma once

#include <cstdarg>

namespace host::console {

void vprint(const char* format, va_list args);

}  // namespace host::console
