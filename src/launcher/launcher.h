// SPDX-License-Identifier: MIT
// The launcher: takes the host options out of the command line, brings up the
// simulated PC and the host around it, and calls the analyser's entry point with
// the DOS-style argument list and the environment. It stands above everything:
// it wires the host to the program and runs it.
#pragma once

namespace launcher {

// The whole program: parse, set up, run the analyser, tear down. Returns the exit code.
int run(int argc, char** argv, char** envp);

}  // namespace launcher
