// SPDX-License-Identifier: MIT
#include "platform/host/base/printable.h"

#include <cstdio>

namespace host {

std::string printable(std::string_view text, size_t limit) {
  const bool cut = text.size() > limit;
  // The limit counts input bytes before escaping, so 60 newlines come out as 240 characters.
  if (cut) text = text.substr(0, limit);
  std::string out;
  for (const char c : text) {
    // Unsigned, so that bytes from 0x80 up compare as large and pass unescaped, as UTF-8 letters
    // need.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) {
      out += c;
      continue;
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02X", u);
    out += escape;
  }
  if (cut) out += "...";
  return out;
}

}  // namespace host
