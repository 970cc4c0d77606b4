// SPDX-License-Identifier: MIT
// The analyser's entry point: start-up, the acquisition loop and shut-down.
#pragma once

namespace main_loop {

// argv[0] is the program's name; environment ends with a null entry.
int vuly_main(int argc, char** argv, char** environment);

// Start-up from the buffers on, with the settings in force: the buffers, the
// window and FFT tables, the graphics screen with its palette, frame, axes,
// labels and header, and capture running (tests bring the program up this way).
void bring_up();

// One pass of the loop: wait for a block or a key, take the block when there is
// no key and the display is live, and render.
void run_pass();

}  // namespace main_loop
