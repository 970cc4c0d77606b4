// The audio sources: what the simulated card's converter hears.
//
//   capture, capture:NAME   live input through SDL2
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

// The names of the live capture devices, as the sound system gives them.
std::vector<std::string> capture_devices();

// The converter: a signal value to its 8-bit sample. Halves round to even, so
// -1.0 (0.5) gives 0 and +1.0 (255.5) gives 255; not a number gives 128.
uint8_t to_sample(double x);

}  // namespace host::sources
