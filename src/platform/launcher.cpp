#include "platform/launcher.h"

#include "core/main_loop.h"

namespace launcher {

parse_result parse_host_options(int argc, const char* const* argv) {
  parse_result result;
  result.ok = true;
  for (int i = 0; i < argc; ++i) result.program_args.push_back(argv[i]);
  return result;
}

int run(int argc, char** argv, char** envp) { return main_loop::vuly_main(argc, argv, envp); }

}  // namespace launcher
