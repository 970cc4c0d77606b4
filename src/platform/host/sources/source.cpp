// SPDX-License-Identifier: MIT
// Naming a source and dispatching to it: the word before the first ':' or ','
// picks a backend from the table, which reads the rest.
#include "platform/host/sources/source.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/host/base/printable.h"
#include "platform/host/process/breaks.h"
#include "platform/host/sources/backend.h"
#include "platform/host/sources/playback.h"

namespace host::sources {
namespace {

const backend* const backends[] = {
    &capture_backend, &file_backend,  &raw_backend,  &tone_backend,
    &noise_backend,   &sweep_backend, &demo_backend, &silence_backend,
};

// Set by an open on whichever thread ran it (the sound system's, for a live source
// opened later), read by the close.
std::atomic<const backend*> current{nullptr};
void (*device_hook)(const std::string& line, const std::string& title_note) = nullptr;
bool break_at_end = false;
std::atomic<bool> ended{false};

const backend* find(std::string_view source_name, std::string_view* args) {
  size_t split = source_name.find_first_of(":,");
  std::string_view name = source_name.substr(0, split);
  *args = split == std::string_view::npos ? std::string_view() : source_name.substr(split);
  for (const backend* b : backends)
    if (name == b->name) return b;
  return nullptr;
}

std::string known_sources() {
  std::string list;
  for (const backend* b : backends) {
    if (!list.empty()) list += ", ";
    list += b->usage;
  }
  return list;
}

void close_current() {
  playback::stop();
  if (const backend* b = current.exchange(nullptr)) b->close();
  break_at_end = false;
  ended.store(false);
}

}  // namespace

// The number's form is checked here and its value left to strtod, which the C
// locale (the program never sets another) reads with a point: from_chars for a
// double is not in every C++ library.
bool parse_number(std::string_view text, double* value) {
  // A '+' in front, which a level such as "+3" may carry, as a '-' is.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  size_t i = 0;
  const auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < text.size() && text[i] == '-') ++i;
  size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  if (i != text.size()) return false;
  const std::string whole(text);
  errno = 0;
  *value = std::strtod(whole.c_str(), nullptr);
  // Beyond a double's range either way, as from_chars refuses it.
  return errno != ERANGE && std::isfinite(*value);
}

void reached_end() {
  if (!ended.exchange(true) && break_at_end) host::request_break();
}

bool open(const std::string& source_name, const open_options& options,
          pc::sound_card::input* input, std::string* error) {
  close();
  return open_dispatched(source_name, options, input, error);
}

bool open_dispatched(const std::string& source_name, const open_options& options,
                     pc::sound_card::input* input, std::string* error) {
  close_current();
  *input = pc::sound_card::input{};
  std::string_view args;
  const backend* b = find(source_name, &args);
  std::string why;
  if (!b) {
    why = "unknown source (the sources are " + known_sources() + ")";
  } else if (b->live && options.fast) {
    why = "a live input runs on its own clock and cannot be used with --fast";
  } else {
    break_at_end = options.until_end;
    if (b->open(args, options, input, &why)) {
      current = b;
      if (!options.play || playback::start(input, &why)) return true;
      close_current();
      *input = pc::sound_card::input{};
      if (error) *error = "--play: " + why;
      return false;
    }
    *input = pc::sound_card::input{};
  }
  if (error) *error = (source_name.empty() ? std::string("(no source)") : printable(source_name)) + ": " + why;
  return false;
}

bool check(const std::string& source_name, std::string* why) {
  std::string_view args;
  const backend* b = find(source_name, &args);
  if (!b) {
    *why = "unknown source (the sources are " + known_sources() + ")";
    return false;
  }
  return !b->check || b->check(args, why);
}

bool is_live(const std::string& source_name) {
  std::string_view args;
  const backend* b = find(source_name, &args);
  return b && b->live;
}

bool at_end() { return ended.load(); }

void close() {
  finish_later();
  close_current();
}

void set_device_hook(void (*changed)(const std::string& line, const std::string& title_note)) {
  device_hook = changed;
}

void device_changed(const std::string& line, const std::string& title_note) {
  if (device_hook) device_hook(line, title_note);
}

uint8_t to_sample(double x) { return convert(x); }

}  // namespace host::sources
