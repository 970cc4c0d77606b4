// SPDX-License-Identifier: MIT
// The launcher's host options: each NUL-separated text of the input is one
// argument after the program name. Beyond not crashing, the split must keep
// what the launcher promises: the analyser gets every argument that is not a
// host option, in order, behind the program name; a refusal is one line,
// whatever the refused argument holds.
// --keys-file reads the file it names, which could be any file here (a device
// that never ends): inputs that give it are skipped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/session/host_options.h"
#include "split_arguments.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::text_list argv(data, size, "vuly");
  for (int i = 1; i < argv.count(); ++i)
    if (argv[i].rfind("--keys-file", 0) == 0) return -1;
  const host::options::parse_result result = host::options::parse_host_options(argv.count(), argv.get());

  if (!result.ok) {
    require(!result.error.empty() && result.error.find('\n') == std::string::npos);
    return 0;
  }
  std::vector<std::string> expected;
  for (int i = 0; i < argv.count(); ++i)
    if (i == 0 || argv[i].rfind("--", 0) != 0) expected.push_back(argv[i]);
  require(result.program_args == expected);
  require(result.options.scale >= 0 && result.options.scale <= 8);
  return 0;
}
