// A live source opened on first use. The card hands its input the rate at power-on
// and at every change, and asks for samples only once a transfer runs: the first
// ask opens the source, which then hears the rate the card runs at. Until then,
// and for good when it could not be opened, the input is silence that has not
// arrived yet, as a device that went away is.
#include <SDL.h>

#include <cstring>

#include "platform/host/sources/backend.h"

namespace host::sources {
namespace {

struct later_source {
  std::string name;
  open_options options;
  later_hooks hooks;
  bool tried = false;
  bool ok = false;
  pc::sound_card::input real;
  double rate = 0;
};

later_source later;

// The card calls its input one function at a time, so this needs no lock.
bool ready() {
  if (later.tried) return later.ok;
  later.tried = true;
  std::string error;
  later.ok = open(later.name, later.options, &later.real, &error);
  // The open ran on the card's thread, which is not one of SDL's: what SDL kept
  // for the thread (its error message) is let go now, as SDL's own threads do.
  SDL_TLSCleanup();
  if (!later.ok) {
    if (later.hooks.failed) later.hooks.failed(error);
    return false;
  }
  if (later.rate > 0 && later.real.set_rate) later.real.set_rate(later.real.context, later.rate);
  if (later.hooks.opened) later.hooks.opened();
  return true;
}

void set_rate_later(void*, double hz) {
  later.rate = hz;
  if (later.ok && later.real.set_rate) later.real.set_rate(later.real.context, hz);
}

void read_later(void*, uint8_t* out, size_t n) {
  if (ready() && later.real.read)
    later.real.read(later.real.context, out, n);
  else
    std::memset(out, silence, n);
}

void skip_later(void*, size_t n) {
  if (ready() && later.real.skip) later.real.skip(later.real.context, n);
}

size_t available_later(void*) {
  return ready() && later.real.available ? later.real.available(later.real.context) : 0;
}

void flush_later(void*) {
  if (ready() && later.real.flush) later.real.flush(later.real.context);
}

void delivered_later(void*) {
  if (later.ok && later.real.delivered) later.real.delivered(later.real.context);
}

}  // namespace

bool open_later(const std::string& source_name, const open_options& options,
                const later_hooks& hooks, pc::sound_card::input* input, std::string* error) {
  close();
  *input = pc::sound_card::input{};
  if (!is_live(source_name)) {
    *error = source_name + ": not a live source";
    return false;
  }
  std::string why;
  if (!check(source_name, &why)) {
    *error = source_name + ": " + why;
    return false;
  }
  later = later_source{};
  later.name = source_name;
  later.options = options;
  later.hooks = hooks;
  input->set_rate = set_rate_later;
  input->read = read_later;
  input->skip = skip_later;
  input->available = available_later;
  input->flush = flush_later;
  input->delivered = delivered_later;
  return true;
}

}  // namespace host::sources
