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

#include <soxr.h>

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

// A mono resampler of 32-bit floats from one rate to another, at 16-bit quality
// (far beyond what an 8-bit converter resolves). Null on failure, with *why.
soxr_t open_resampler(double from_hz, double to_hz, std::string* why);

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

// The source's name checked without opening anything (the backend's check, when
// it has one); false with the reason, which does not name the source.
bool check(const std::string& source_name, std::string* why);

// The server's sources, with their names and descriptions, when SDL captures
// through PulseAudio (or PipeWire's pulse service); false, with the reason, when no
// server answers.
bool pulse_capture_devices(std::vector<capture_device>* devices, std::string* why);

// A decimal number as strtod reads it (an optional sign, digits, a point, an
// exponent), the whole of text, finite. Locale-independent.
bool parse_number(std::string_view text, double* value);

// Sound libraries that probe for devices (ALSA above all) print their complaints
// on standard error; the source's own line says what failed, so they are held
// back while SDL brings up the audio system and opens a device.
struct quiet_stderr {
  int saved = -1;
  quiet_stderr() {
    std::fflush(stderr);
    saved = dup(2);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, 2);
      ::close(null);
    }
  }
  ~quiet_stderr() {
    std::fflush(stderr);
    if (saved >= 0) {
      dup2(saved, 2);
      ::close(saved);
    }
  }
  quiet_stderr(const quiet_stderr&) = delete;
  quiet_stderr& operator=(const quiet_stderr&) = delete;
};

// SDL's last error, or a word that says there was none.
std::string sdl_error();

// An SDL device of mono floats, capture or output, at the rate the device likes
// (asked for `rate`) in buffers of `frames`, calling back from SDL's thread; 0 on
// failure (the reason in sdl_error()). *obtained_rate and *obtained_frames are
// what it gives. Needs SDL's audio brought up; starts paused.
unsigned open_mono_device(const char* name, bool capture, int rate, int frames,
                          void (*callback)(void*, uint8_t*, int), double* obtained_rate,
                          int* obtained_frames);

}  // namespace host::sources
