// SPDX-License-Identifier: MIT
// The audio sources: what the simulated card's converter hears.
//
//   capture, capture:NAME   live input through SDL2 (opened later, see open_later)
//   file:PATH               an audio file (libsndfile), mixed to mono, resampled
//   raw:PATH                unsigned 8-bit samples taken byte for byte
//   tone:FREQ[,LEVEL]       a sine, LEVEL dB relative to full scale (default -6)
//   noise[,LEVEL]           white noise, LEVEL dB rms (default -20), fixed seed
//   sweep:F1-F2[,SECONDS]   logarithmic sine sweep, repeating (default 10 s)
//   demo                    two tones, a slow sweep and low noise
//   silence                 every sample 128
//
// A signal x (full scale -1.0 .. +1.0) reaches the converter as
// round(128 + 127.5 * x), limited to 0..255.
//
// The card calls the functions of the input it was given one at a time, from
// whichever thread runs it; a live source's own capture thread only fills a ring
// that read, available and flush empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/sound_card.h"

namespace host::sources {

struct open_options {
  bool loop = false;       // a file or raw source starts again at its end
  bool fast = false;       // the card runs on its own sample clock
  bool until_end = false;  // at the end of a file or raw source, raise Ctrl-Break
  bool play = false;       // also play the source on the sound output (not live, not fast)
};

// Opens the source so named (closing the one open before) and fills in the
// card's input. On failure returns false with a one-line reason that names the
// source ("file:missing.wav: No such file or directory").
bool open(const std::string& source_name, const open_options& options,
          pc::sound_card::input* input, std::string* error);
// True for capture and capture:NAME.
bool is_live(const std::string& source_name);
// A file or raw source has played to its end (and does not loop): the converter
// hears 128 from then on.
bool at_end();
void close();

struct capture_device {
  std::string name;         // the sound system's own ("vuly_null.monitor")
  std::string description;  // for people ("Monitor of Null Output"); "" when it has none
  bool is_default = false;  // what plain capture hears
  bool is_monitor = false;  // it hears what an output plays
  bool monitors_default_output = false;  // what the machine plays
  bool operator==(const capture_device&) const = default;
};

// The live capture devices, as the sound system gives them. When there are none,
// *why_none (if given) tells the likely cause; *unanswered (if given) is true when
// that is a sound server that took the connection and did not answer, in a few
// seconds or by a Ctrl-Break (a failure of the host, not an empty list).
std::vector<capture_device> capture_devices(std::string* why_none = nullptr, bool* unanswered = nullptr);

// The devices that capture:NAME picks: those whose name or description is NAME,
// if there are any, else those whose name or description contains it; case is
// not looked at.
std::vector<capture_device> matching_devices(const std::vector<capture_device>& devices,
                                             std::string_view name);

// Where capture:NAME fits several devices (fits, as matching_devices gives
// them), the one a default decides: when every one is a monitor, the monitor of
// the default output ("what the machine plays"); else the default input, when it
// is among them. Null where no default decides; *which (if given) names the
// default that did ("the default input").
const capture_device* decided_by_default(const std::vector<capture_device>& fits,
                                         std::string* which = nullptr);

// A device on one line: "Monitor of Null Output (vuly_null.monitor)".
std::string describe(const capture_device& device);

// Why the open source hears the device it does, where capture:NAME fitted
// several and a default decided (one line, as device_in_use names it); "" where
// NAME fitted one.
std::string device_choice();

// The live device that the open source hears, as describe() gives it (control
// characters escaped); "the default input" when the sound system does not say
// which; "" when none is open.
std::string device_in_use();

// A live device that goes away while it runs (its sound server died or stopped
// answering) and comes back: the capture device, or --play's output. Called on
// the sound system's thread, once for each, with the line to show ("capture
// device lost: ...") and, while the device is gone, what the window's title adds
// ("lost"); "" once it is back.
void set_device_hook(void (*changed)(const std::string& line, const std::string& title_note));

// A live source that opens when the card first asks for its samples (the start of
// its first transfer), so that the console phase needs no sound device.
struct later_hooks {
  // Once: the source opened (device_in_use() names it), on the card's thread; or
  // it could not be, with the one line that open() gives, on the card's thread or
  // at the close (an open the card started and never saw end). It is silence then.
  // A sound server that does not answer is given a few seconds (less after a
  // Ctrl-Break) and named in the line.
  void (*opened)() = nullptr;
  void (*failed)(const std::string& line) = nullptr;
};
// Checks the live source's name now (false with the one-line reason when it is
// malformed) and fills in an input that opens it on first use.
bool open_later(const std::string& source_name, const open_options& options,
                const later_hooks& hooks, pc::sound_card::input* input, std::string* error);

// The converter: a signal value to its 8-bit sample. Halves round to even, so
// -1.0 (0.5) gives 0 and +1.0 (255.5) gives 255; not a number gives 128.
uint8_t to_sample(double x);

}  // namespace host::sources
