// SPDX-License-Identifier: MIT
// The page's files are in its own folder, where nothing makes a FIFO: a reader
// of one would learn from its reads.
#include "platform/host/sources/backend.h"

namespace host::sources {

bool fifo_has_writer(int) { return true; }

}  // namespace host::sources
