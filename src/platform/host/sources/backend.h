// SPDX-License-Identifier: MIT
// What the dispatcher (source.cpp) and each audio source have in common: the table
// entry a source provides, the converter's arithmetic, and the end of a file.
//
// A source keeps its state at file scope (there is one open source at a time) and
// fills in the card's input with a context and functions that never allocate.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/sources/sound_system.h"
#include "platform/host/sources/source.h"

namespace host::sources {

struct backend {
  const char* name;   // the word before the first ':' or ','
  const char* usage;  // its syntax, for error lines
  bool live;          // runs on its own clock (available/flush)
  // args is what follows the name, separator included ("" for a bare name). On
  // failure sets *why (without the source name, which the dispatcher puts in front).
  bool (*open)(std::string_view args, const open_options& options,
               pc::sound_card::input* input, std::string* why);
  void (*close)();
  // A live source's name, checked without opening a device; null: open checks it.
  bool (*check)(std::string_view args, std::string* why) = nullptr;
};

extern const backend capture_backend;
extern const backend file_backend;
extern const backend raw_backend;
extern const backend tone_backend;
extern const backend noise_backend;
extern const backend sweep_backend;
extern const backend demo_backend;
extern const backend silence_backend;

// The card's rate until the first set_rate: 1,000,000 / (256 - 234), the DSP's
// rate for 44100 Hz.
constexpr double default_rate = 1e6 / 22;

constexpr uint8_t silence = 128;

// The converter: round(128 + 127.5 x) limited to 0..255. Rounding is to nearest
// with halves to even (the FPU's own mode), so full scale -1.0 lands on 0.5 and
// becomes 0, +1.0 lands on 255.5 and is limited to 255. Not a number is silence.
inline uint8_t convert(double x) {
  double v = 128.0 + 127.5 * x;
  if (v <= 0.5) return 0;
  if (v >= 255.0) return 255;
  if (std::isnan(v)) return silence;
  // At 1.5 x 2^52 a double has no bits below the point, so adding it rounds v
  // to nearest, halves to even; lrint would do the same through a library call
  // on every sample. (Exact IEEE arithmetic: not for -ffast-math.)
  constexpr double shifter = 0x1.8p52;
  return uint8_t(int((v + shifter) - shifter));
}

// A file or raw source played its last sample and does not loop: at_end() turns
// true and, with --until-end, Ctrl-Break is raised once.
void reached_end();

// The file that a file or raw source names: args is ":PATH". Opens it for reading
// without waiting and checks what it is: a regular file, or a FIFO that something
// writes to, whose reads then wait for the writer. Returns the descriptor, with
// the file's size in *size and whether it is a FIFO in *fifo (each when not null),
// or -1 with *why set: the usage line
// `"a " + kind + " source needs a file name: " + usage` for a missing name,
// "a FIFO that nothing writes to", "not a regular file or a FIFO" (a device, a
// socket), else the system's own words for the failure.
int open_named_file(std::string_view args, const char* kind, const char* usage, uint64_t* size,
                    bool* fifo, std::string* why);

// Whether anything will ever come out of a FIFO opened without waiting
// (fifo_probe.cpp; a host without FIFOs says yes).
bool fifo_has_writer(int fd);

// The source's name checked without opening anything (the backend's check, when
// it has one); false with the reason, which does not name the source.
bool check(const std::string& source_name, std::string* why);

// The server's sources, with their names and descriptions, when SDL captures
// through PulseAudio (or PipeWire's pulse service): answered, with the devices;
// none when no server is there (*why: the client library's reason); silent, with
// the line, when the server took the connection and did not answer.
server_answer pulse_capture_devices(std::vector<capture_device>* devices, std::string* why);

// A decimal number as strtod reads it (an optional sign, digits, a point, an
// exponent), the whole of text, finite. Locale-independent.
bool parse_number(std::string_view text, double* value);

// open() without first closing a live source opened later: what that source's
// own open, on the sound system's thread, calls.
bool open_dispatched(const std::string& source_name, const open_options& options,
                     pc::sound_card::input* input, std::string* error);

// The close of a live source opened later (open_later), before the source itself
// is closed: an open still under way is waited for, a few seconds at most, and
// one that failed (or was given up on) tells its hook. Not on the card's thread,
// which is stopped by then.
void finish_later();

// A live device that went away under a running capture or --play, or came back:
// on the sound system's thread, the line to show and the title's note (the hook
// that the launcher set, see source.h).
void device_changed(const std::string& line, const std::string& title_note);

}  // namespace host::sources
