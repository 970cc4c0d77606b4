// SPDX-License-Identifier: MIT
// The DOS and BIOS services of platform/dos.h that the host provides: video mode,
// console, keyboard, Ctrl-Break, clock, files, exit and what the host measures.
#include "platform/host/bios/dos_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/api/dos.h"
#include "platform/host/base/clock.h"
#include "platform/host/base/console.h"
#include "platform/host/base/files.h"
#include "platform/host/base/stats.h"
#include "platform/host/bios/keyboard.h"
#include "platform/host/session/key_record.h"
#include "platform/host/window/display.h"
#include "platform/pc/machine.h"
#include "platform/pc/sound_card.h"
#include "platform/pc/vga.h"

namespace host {
namespace {
int (*tear_down_hook)(int) = nullptr;

// When the last sample of the card's last block was due, on the host's clock; 0
// with none, or with --fast, where the card's time is no clock's.
uint64_t last_sample_us() {
  const pc::machine::nanoseconds end = pc::sound_card::last_block_end();
  if (end <= 0) return 0;
  const pc::machine::nanoseconds ago = std::max<pc::machine::nanoseconds>(0, pc::machine::now() - end);
  return clock::now_us() - uint64_t(ago / 1000);
}
}  // namespace

void set_tear_down(int (*tear_down)(int exit_code)) { tear_down_hook = tear_down; }

}  // namespace host

namespace dos {

struct File {
  FILE* stream = nullptr;  // reading
  host::files::writer writer;
  bool writing = false;
};

void set_video_mode(uint8_t mode) {
  // The screenshot is taken of the screen that is about to go; the window opens
  // on the cleared one.
  host::display::leaving_mode(mode);
  pc::vga::set_mode(mode);
  host::display::entering_mode(mode);
  host::keyboard::end_if_failed();  // a window that cannot be had ends the program
}

void console_printf(const char* format, ...) {
  host::keyboard::service_break();
  va_list args;
  va_start(args, format);
  host::console::vprint(format, args);
  va_end(args);
}

int kbhit() { return host::keyboard::kbhit(); }
int getch() { return host::keyboard::getch(); }

void ctrlbrk(int (*handler)()) { host::keyboard::set_break_handler(handler); }

uint32_t clock_ms() {
  const uint64_t now_us = host::clock::now_us();
  host::key_record::clock_read(now_us);
  return uint32_t(now_us / 1000);
}
void delay_us(uint32_t microseconds) { host::clock::busy_delay_us(microseconds); }

// Opened without waiting, then looked at: a FIFO would hold the open until a
// writer came, and a FIFO or a device may never end.
File* open_read(const char* name) {
  const std::string path = host::files::case_blind(host::files::host_path(name));
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // O_NONBLOCK changes nothing for a regular file's reads.
  FILE* stream = fdopen(fd, "r");
  if (!stream) {
    ::close(fd);
    return nullptr;
  }
  File* file = new File;
  file->stream = stream;
  return file;
}

bool read_line(File* file, char* buffer, int size) {
  return file && file->stream && std::fgets(buffer, size, file->stream) != nullptr;
}

void close_read(File* file) {
  if (!file) return;
  if (file->stream) std::fclose(file->stream);
  delete file;
}

File* open_write(const char* name) {
  File* file = new File;
  std::string error;
  if (!host::files::begin(&file->writer, host::files::case_blind(host::files::host_path(name)), &error)) {
    delete file;
    return nullptr;
  }
  file->writing = true;
  return file;
}

void file_printf(File* file, const char* format, ...) {
  if (!file || !file->writing || file->writer.error) return;
  va_list args;
  va_start(args, format);
  errno = 0;
  if (std::vfprintf(file->writer.stream, format, args) < 0)
    file->writer.error = errno ? errno : EIO;
  va_end(args);
}

int close_write(File* file) {
  if (!file) return -1;
  std::string error;
  const bool ok = file->writing && host::files::commit(&file->writer, &error);
  delete file;
  return ok ? 0 : -1;
}

void exit(int code) {
  static bool exiting = false;
  if (!exiting && host::tear_down_hook) {
    exiting = true;
    code = host::tear_down_hook(code);
  }
  std::fflush(nullptr);
  std::exit(code);
}

void report_block_taken() { host::stats::block_taken(); }
void report_pass_begin() { host::stats::pass_begin(host::last_sample_us()); }
void report_pass_end() { host::stats::pass_end(); }

}  // namespace dos
