// SPDX-License-Identifier: MIT
// The key-script parser on any text. Beyond not crashing, a refusal must leave
// the tokens as they were and name the fault in one line; a script that parses
// gives no more tokens than its characters, since every token takes at least one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/session/key_script.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const host::key_script::token sentinel{host::key_script::token::wait_ms, 12345};
  std::vector<host::key_script::token> tokens{sentinel};
  std::string error;

  if (!host::key_script::parse(text, &tokens, &error)) {
    require(tokens.size() == 1 && tokens[0] == sentinel);
    require(!error.empty() && error.find('\n') == std::string::npos);
    return 0;
  }
  require(tokens.size() <= size);
  return 0;
}
