// The analyser's entry point: start-up, the acquisition loop and shut-down.
#pragma once

namespace main_loop {

// argv[0] is the program's name; environment ends with a null entry.
int vuly_main(int argc, char** argv, char** environment);

// One pass of the loop: wait for a block or a key, take the block when there is
// no key and the display is live, and render.
void run_pass();

}  // namespace main_loop
