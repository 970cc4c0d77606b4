// SPDX-License-Identifier: MIT
// The keys typed on the page, which wait in the window's queue (window_web.cpp)
// before the screen opens as well as while it is open.
#pragma once

namespace host::web {

// A key typed on the page is waiting to be taken (window::take_keys).
bool keys_waiting();

}  // namespace host::web
