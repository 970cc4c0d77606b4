// SPDX-License-Identifier: MIT
#include "platform/host/session/key_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/base/bios_keys.h"
#include "platform/host/base/clock.h"
#include "platform/host/base/printable.h"
#include "platform/host/session/key_script.h"

namespace host::key_record {
namespace {

// Tests without a block, a key or a clock read for this long: nothing but a key
// can end the wait (a card that never completes a block), so one may come.
constexpr uint64_t patience_us = 1'000'000;
// A key that came after a wait on the clock ran out waits this much longer in
// the replay than the clock did here, for a replay whose disk is slower.
constexpr uint64_t clock_margin_ms = 1000;
// What a key without a token of its own is recorded as: F11, which the analyser
// ignores as it ignores Page Up, Insert, Shift-F1 and the like.
constexpr int unnamed_key = bios::extended(bios::scan::f11);

struct recorder {
  int fd = -1;
  std::string path;
  std::string failure;
  off_t end = 0;          // of what is written
  off_t last_line = 0;    // where the last line starts: a text run grows there
  std::string run;        // the characters of the text run on the last line

  // The gate (see the header).
  uint64_t event_blocks = 0;  // when the last key was taken or Break ran
  uint64_t event_us = 0;
  uint64_t test_blocks = UINT64_MAX;  // the block count at the last key test
  bool denied = false;          // a test at this count, since the last event, found no key
  uint64_t quiet_since_us = 0;  // since then, or since the last clock read
  bool after_clock = false;     // the last call was a clock read
  bool clock_seen = false;      // the clock was read since the last event
  bool clock_ran_out = false;   // and a test found no key after it
  uint64_t last_clock_us = 0;
  bool showing = false;         // a test has shown the key that comes next
};

recorder rec;

void fail(const char* what) {
  if (rec.failure.empty())
    rec.failure = printable(rec.path) + ": " + what + " (" + std::strerror(errno) + ")";
  ::close(rec.fd);
  rec.fd = -1;
}

// Writes text at offset `at` of the file, which then ends after it.
void write_at(off_t at, const std::string& text) {
  if (rec.fd < 0) return;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = pwrite(rec.fd, text.data() + done, text.size() - done, at + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot be written");
    done += size_t(n);
  }
  rec.end = at + off_t(text.size());
}

void new_line(const std::string& line) {
  rec.last_line = rec.end;
  write_at(rec.end, line + "\n");
}

void event_happened(uint64_t blocks, uint64_t now_us) {
  rec.event_blocks = blocks;
  rec.event_us = now_us;
  rec.denied = rec.showing = rec.clock_seen = rec.clock_ran_out = false;
}

bool may_join_text(int key) { return key > ' ' && key < 0x7F && key != '@' && key != '"'; }

}  // namespace

bool open(const std::string& path, const std::string& keys_path, std::string* why) {
  reset();
  // Not truncated on opening: what the name stands for is checked first. A FIFO
  // opens without waiting for a reader, and is then refused.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    // A FIFO without a reader (or a device without its driver) refuses at once.
    *why = errno == ENXIO ? "not a regular file" : std::strerror(errno);
    return false;
  }
  struct stat st{}, script{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "not a regular file";
    ::close(fd);
    return false;
  }
  if (!keys_path.empty() && stat(keys_path.c_str(), &script) == 0 && script.st_dev == st.st_dev &&
      script.st_ino == st.st_ino) {
    *why = "the file that --keys-file replays; record into another";
    ::close(fd);
    return false;
  }
  if (ftruncate(fd, 0) != 0) {
    *why = std::strerror(errno);
    ::close(fd);
    return false;
  }
  rec.fd = fd;
  rec.path = path;
  rec.event_us = clock::now_us();
  static bool told_at_exit = false;
  if (!told_at_exit) {
    // After the terminal is put back: a record that stopped short says so.
    std::atexit([] {
      if (!rec.failure.empty())
        std::fprintf(stderr, "vuly: --record-keys: %s; the record stops before that key\n",
                     rec.failure.c_str());
    });
    told_at_exit = true;
  }
  return true;
}

bool active() { return rec.fd >= 0; }

bool may_show(uint64_t blocks, uint64_t now_us) {
  if (!active()) return true;
  const bool after_clock = rec.after_clock;
  rec.after_clock = false;
  if (blocks != rec.test_blocks) {
    rec.test_blocks = blocks;
    rec.denied = false;
    return true;
  }
  return rec.showing || !rec.denied || after_clock || now_us - rec.quiet_since_us >= patience_us;
}

void test_answered(bool key_waiting, uint64_t now_us) {
  if (!active()) return;
  if (key_waiting) {
    rec.showing = true;
    return;
  }
  if (!rec.denied) rec.quiet_since_us = now_us;
  rec.denied = true;
  if (rec.clock_seen) rec.clock_ran_out = true;
}

void clock_read(uint64_t now_us) {
  if (!active()) return;
  rec.after_clock = rec.clock_seen = true;
  rec.last_clock_us = rec.quiet_since_us = now_us;
}

void key_taken(int key, uint64_t blocks, uint64_t now_us) {
  if (!active()) return;
  const uint64_t n = blocks - rec.event_blocks;
  std::string name = key_script::name_of(key);
  if (name.empty()) name = key_script::name_of(unnamed_key);
  // The read took a key that no test had shown, after the program's wait on the
  // clock ran out: the replay holds it back at least as long.
  const bool after_timeout = n == 0 && !rec.showing && rec.clock_ran_out;
  const bool typed = n == 0 && !rec.showing && !after_timeout && may_join_text(key);
  if (typed && !rec.run.empty()) {
    rec.run += char(key);
    write_at(rec.last_line, "@0 \"" + rec.run + "\"\n");
  } else if (after_timeout) {
    const uint64_t waited_ms = (now_us - rec.event_us) / 1000;
    const uint64_t clock_ms = (rec.last_clock_us - rec.event_us) / 1000 + clock_margin_ms;
    new_line("wait:" + std::to_string(std::max(waited_ms, clock_ms)) + " " + name);
    rec.run.clear();
  } else {
    new_line("@" + std::to_string(n) + " " + name);
    rec.run = typed ? name : "";
  }
  event_happened(blocks, now_us);
}

void break_ran(uint64_t blocks, uint64_t now_us) {
  if (!active()) return;
  new_line("@" + std::to_string(blocks - rec.event_blocks) + " Break");
  rec.run.clear();
  event_happened(blocks, now_us);
}

std::string failure() { return rec.failure; }

void reset() {
  if (rec.fd >= 0) ::close(rec.fd);
  rec = recorder{};
}

}  // namespace host::key_record
