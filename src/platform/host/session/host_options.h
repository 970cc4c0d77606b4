// SPDX-License-Identifier: MIT
// The host options: the arguments that begin with "--", which set up the
// simulated PC around the analyser (the table in host_options.cpp, as --help
// shows it), taken out of the command line; everything else goes to the
// analyser in its order. A bad option
// is one line naming it; the launcher prints it and ends with exit code 2.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host::options {

struct host_options {
  std::string source = "capture";   // --source
  bool fast = false;                // --fast
  bool loop = false;                // --loop
  bool until_end = false;           // --until-end
  bool headless = false;            // --headless
  bool have_keys = false;           // --keys or --keys-file given
  std::string keys;                 // the script text (from --keys or the file)
  std::string keys_path;            // --keys-file, when it gave the script
  std::string record_keys;          // --record-keys
  bool play = false;                // --play
  std::string screenshot;           // --screenshot
  std::string dir;                  // --dir: the program's current folder ("" the one it was started in)
  bool data_dir = false;            // --data-dir: vuly's own folder under the user's data folder
  int scale = 0;                    // --scale; 0: the largest that fits, at most 3
  uint16_t card_port = 0x220;       // --card-port (hex)
  int card_dma = 1;                 // --card-dma
  int card_irq = 5;                 // --card-irq
  bool no_card = false;             // --no-card
  bool stats = false;               // --stats
  bool list_sources = false;        // --list-sources
  bool help = false;                // --help
  bool version = false;             // --version
};

struct parse_result {
  bool ok = false;
  std::string error;                // one line naming the bad option
  host_options options;
  std::vector<std::string> program_args;  // element 0 the program name
};


// Splits argv into host options and the analyser's arguments (in their order).
parse_result parse_host_options(int argc, const char* const* argv);

// The --help text: the usage line and one line per option.
void print_help();

}  // namespace host::options
