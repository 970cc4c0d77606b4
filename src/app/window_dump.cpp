// SPDX-License-Identifier: MIT
#include "app/window_dump.h"

#include "dsp/window.h"
#include "platform/api/dos.h"
#include "settings/settings.h"

namespace window_dump {

namespace {

// The failure to open and the failure to complete the file are one message to the
// user: either way there is no dump.
void report_dump_failure(const char* path) {
  dos::console_printf("Error opening window output file: %s\n", path);
  // One key press: a cursor or function key comes as 0 and its scan code, and a
  // scan code left behind would reach the keyboard commands as a key of its own.
  if (dos::getch() == 0) dos::getch();
}

void write_dump(const char* path, const int16_t* table, int n) {
  dos::File* file = dos::open_write(path);
  if (!file) {
    report_dump_failure(path);
    return;
  }
  for (int i = 0; i < n; ++i) dos::file_printf(file, "%d\n", table[i]);
  if (dos::close_write(file) != 0) report_dump_failure(path);
}

}  // namespace

void write_window_dump() {
  if (!core::window_dump_path) return;
  const char* path = core::window_dump_path;
  // Used once: later builds follow keys, long after the text screen has gone.
  core::window_dump_path = nullptr;
  write_dump(path, windowing::window_table, core::settings.fft_length);
}

}  // namespace window_dump
