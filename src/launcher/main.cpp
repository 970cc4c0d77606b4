// SPDX-License-Identifier: MIT
#include "launcher/launcher.h"

// Returning from here, as exit() does, runs static destructors and flushes stdio.
int main(int argc, char** argv, char** envp) { return launcher::run(argc, argv, envp); }
