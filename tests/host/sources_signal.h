// SPDX-License-Identifier: MIT
// Measuring what a source gives the converter: reading from an opened input, and
// the figures the tests compare (level, frequency, the power at one frequency).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/sources/source.h"

namespace sources_test {

// 1,000,000 / (256 - tc): the rates the card runs at for a few time constants.
constexpr double rate_44100 = 1e6 / 22;   // tc 234
constexpr double rate_22050 = 1e6 / 45;   // tc 211
constexpr double rate_8000 = 1e6 / 125;   // tc 131
constexpr double rate_88200 = 1e6 / 11;   // tc 245

inline std::vector<uint8_t> read(const pc::sound_card::input& in, size_t n) {
  std::vector<uint8_t> out(n);
  in.read(in.context, out.data(), n);
  return out;
}

// A sample as the signal it stands for (128 is 0, 127.5 steps are full scale).
inline double level(uint8_t s) { return (double(s) - 128.0) / 127.5; }

inline double mean(const std::vector<uint8_t>& s) {
  double sum = 0;
  for (uint8_t v : s) sum += level(v);
  return sum / double(s.size());
}

inline double rms(const std::vector<uint8_t>& s) {
  double sum = 0;
  for (uint8_t v : s) sum += level(v) * level(v);
  return std::sqrt(sum / double(s.size()));
}

inline double db(double ratio) { return 20 * std::log10(ratio); }

// A noise-free sine crosses 128 once per half cycle (quantising is monotonic),
// so the count over a long stretch gives its frequency to a fraction of a hertz.
inline double crossing_frequency(const std::vector<uint8_t>& s, double rate, size_t from = 0,
                                 size_t count = 0) {
  if (count == 0) count = s.size() - from;
  int crossings = 0;
  bool above = s[from] >= 128;
  for (size_t i = from + 1; i < from + count; ++i) {
    bool now = s[i] >= 128;
    crossings += now != above;
    above = now;
  }
  return crossings / 2.0 / (double(count) / rate);
}

// The amplitude at one frequency (a single DFT bin, not windowed, over whole
// cycles or many of them).
inline double amplitude_at(const std::vector<uint8_t>& s, double hz, double rate) {
  double re = 0, im = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    double a = 2 * M_PI * hz * double(i) / rate;
    re += level(s[i]) * std::cos(a);
    im += level(s[i]) * std::sin(a);
  }
  return 2 * std::hypot(re, im) / double(s.size());
}

// Opens source_name for a test and closes it after, whatever happens in between.
struct opened {
  pc::sound_card::input in;
  bool ok = false;
  std::string error;
  explicit opened(const std::string& source_name, host::sources::open_options options = {}) {
    ok = host::sources::open(source_name, options, &in, &error);
  }
  ~opened() { host::sources::close(); }
  opened(const opened&) = delete;
  opened& operator=(const opened&) = delete;
};

}  // namespace sources_test
