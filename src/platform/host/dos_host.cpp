// The DOS and BIOS services that the host provides: video mode, console,
// keyboard, Ctrl-Break, clock, files, exit and the measurements.
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/pc/vga.h"

namespace dos {

// Heap handle over a stdio stream: open_read() and open_write() allocate it only once fopen has
// succeeded, and the matching close call deletes it.
struct File {
  FILE* stream = nullptr;
};

namespace {
int (*break_handler)() = nullptr;
}

void set_video_mode(uint8_t mode) { pc::vga::set_mode(mode); }

void console_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  // Flushed on every call, so that a prompt without a newline shows at once.
  std::fflush(stdout);
}

int kbhit() { return 0; }

int getch() {
  unsigned char c = 0;
  // Reads descriptor 0 directly, past stdio's buffer; end of input or an error gives 27, Esc, so a
  // caller that loops for a key still gets one.
  if (read(0, &c, 1) != 1) return 27;
  return c;
}

void ctrlbrk(int (*handler)()) { break_handler = handler; }

uint32_t clock_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // 3 s and 250000000 ns give 3250. The value wraps after about 49.7 days, so compare times by
  // unsigned subtraction.
  return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

void delay_us(uint32_t microseconds) {
  timespec start{}, now{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  // Spins instead of sleeping. The nanosecond part may go negative: from 1.9 s to 2.1 s is 1000000
  // - 800000 = 200000 us.
  do {
    clock_gettime(CLOCK_MONOTONIC, &now);
  } while ((now.tv_sec - start.tv_sec) * 1000000 + (now.tv_nsec - start.tv_nsec) / 1000 <
           int64_t(microseconds));
}

File* open_read(const char* name) {
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return nullptr;
  return new File{f};
}

bool read_line(File* file, char* buffer, int size) {
  return std::fgets(buffer, size, file->stream) != nullptr;
}

void close_read(File* file) {
  if (!file) return;
  std::fclose(file->stream);
  delete file;
}

File* open_write(const char* name) {
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return nullptr;
  return new File{f};
}

void file_printf(File* file, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(file->stream, format, args);
  va_end(args);
}

int close_write(File* file) {
  if (!file) return -1;
  // fclose writes out what is still buffered, so a full disk may show only here; the handle is
  // gone either way.
  const int rc = std::fclose(file->stream);
  delete file;
  return rc == 0 ? 0 : -1;
}

void exit(int code) { std::exit(code); }

void report_block_taken() {}
void report_pass_begin() {}
void report_pass_end() {}

}  // namespace dos
