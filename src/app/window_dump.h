// SPDX-License-Identifier: MIT
// The window dump of the -Wfilename switch: the window table as start-up built
// it, one coefficient a line, while the text console is still in use.
#pragma once

namespace window_dump {

// When window_dump_path is set: writes the fft_length coefficients of
// window_table to that file ("%d\n" each; an existing file is replaced), then
// sets the path to none, so that no later build is written. A file that cannot
// be opened or completed prints "Error opening window output file: PATH" on the
// console and waits for one key press.
void write_window_dump();

}  // namespace window_dump
