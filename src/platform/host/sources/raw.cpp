// SPDX-License-Identifier: MIT
// raw:PATH: a file of unsigned 8-bit samples that the converter hands on byte for
// byte, one per sample at whatever rate the card runs. Read with pread at a
// position of our own, so a skip is arithmetic and a loop a wrap to 0. A FIFO is
// read as its writer sends, to its end: a skip reads past what it passes over,
// and there is no going back to loop.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/sources/backend.h"

namespace host::sources {
namespace {

struct raw_file {
  int fd = -1;
  uint64_t size = 0;
  uint64_t position = 0;
  bool loop = false;
  bool ended = false;   // the FIFO's writer has closed it
};

raw_file raw;

// From here on the converter hears silence.
void play_out(uint8_t* out, size_t n) {
  std::memset(out, silence, n);
  reached_end();
}

void read_raw(void* context, uint8_t* out, size_t n) {
  raw_file& f = *static_cast<raw_file*>(context);
  while (n > 0) {
    if (f.position >= f.size) {
      if (!f.loop || f.size == 0) return play_out(out, n);
      f.position = 0;
    }
    size_t want = size_t(std::min<uint64_t>(n, f.size - f.position));
    ssize_t got = pread(f.fd, out, want, off_t(f.position));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // The file shrank under us or can no longer be read: it ends here.
      f.size = f.position;
      continue;
    }
    f.position += uint64_t(got);
    out += got;
    n -= size_t(got);
  }
}

void skip_raw(void* context, size_t n) {
  raw_file& f = *static_cast<raw_file*>(context);
  if (f.loop && f.size > 0) {
    f.position = (f.position % f.size + n % f.size) % f.size;
  } else if (n > f.size - std::min(f.position, f.size)) {
    f.position = f.size;
    reached_end();
  } else {
    f.position += n;
  }
}

// Up to n bytes of the FIFO into out (or passed over when out is null), waiting
// for its writer; at the writer's end the rest is silence.
void take_stream(raw_file& f, uint8_t* out, size_t n) {
  uint8_t passed[4096];
  while (n > 0 && !f.ended) {
    const ssize_t got = ::read(f.fd, out ? out : passed, out ? n : std::min(n, sizeof passed));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      f.ended = true;
      break;
    }
    if (out) out += got;
    n -= size_t(got);
  }
  if (n == 0) return;
  if (out) std::memset(out, silence, n);
  reached_end();
}

void read_stream(void* context, uint8_t* out, size_t n) {
  take_stream(*static_cast<raw_file*>(context), out, n);
}

void skip_stream(void* context, size_t n) {
  take_stream(*static_cast<raw_file*>(context), nullptr, n);
}

bool open_raw(std::string_view args, const open_options& options, pc::sound_card::input* in,
              std::string* why) {
  uint64_t size = 0;
  bool fifo = false;
  const int fd = open_named_file(args, "raw", "raw:PATH", &size, &fifo, why);
  if (fd < 0) return false;
  raw = raw_file{};
  raw.fd = fd;
  raw.size = size;
  raw.loop = options.loop;
  in->context = &raw;
  in->set_rate = [](void*, double) {};
  in->read = fifo ? read_stream : read_raw;
  in->skip = fifo ? skip_stream : skip_raw;
  return true;
}

void close_raw() {
  if (raw.fd >= 0) ::close(raw.fd);
  raw = raw_file{};
}

}  // namespace

const backend raw_backend = {"raw", "raw:PATH", false, open_raw, close_raw};

}  // namespace host::sources
