// SPDX-License-Identifier: MIT
// Text from outside (an argument, a file's name, a script's word) made fit for a
// message of one line: control characters shown as \xNN escapes, and no more
// than `limit` characters of it, the rest shown as "...".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

constexpr size_t quote_limit = 60;

std::string printable(std::string_view text, size_t limit = quote_limit);

}  // namespace host
