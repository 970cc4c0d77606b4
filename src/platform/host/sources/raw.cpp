// raw:PATH: a file of unsigned 8-bit samples that the converter hands on byte for
// byte, one per sample at whatever rate the card runs. Read with pread at a
// position of our own, so a skip is arithmetic and a loop a wrap to 0.
#include <unistd.h>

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

bool open_raw(std::string_view args, const open_options& options, pc::sound_card::input* in,
              std::string* why) {
  uint64_t size = 0;
  const int fd = open_named_file(args, "raw", "raw:PATH", true, &size, why);
  if (fd < 0) return false;
  raw = raw_file{fd, size, 0, options.loop};
  in->context = &raw;
  in->set_rate = [](void*, double) {};
  in->read = read_raw;
  in->skip = skip_raw;
  return true;
}

void close_raw() {
  if (raw.fd >= 0) ::close(raw.fd);
  raw = raw_file{};
}

}  // namespace

const backend raw_backend = {"raw", "raw:PATH", false, open_raw, close_raw};

}  // namespace host::sources
