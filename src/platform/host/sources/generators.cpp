// SPDX-License-Identifier: MIT
// The generated sources: tone, noise, sweep, demo and silence.
//
// Each is a function of the sample index at the card's rate. Oscillators keep
// their phase as a 64-bit fraction of a cycle, so a rate change alters only the
// step and the waveform goes on without a jump, and skipping n samples of a tone
// is one multiplication. A sine comes from a table with linear interpolation:
// its error (5e-6 of full scale) is far below the converter's step.
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "platform/api/simd.h"
#include "platform/host/sources/backend.h"

#if VULY_VECTOR
#include <immintrin.h>
#endif

namespace host::sources {
namespace {

constexpr int sine_bits = 10;
constexpr int fraction_bits = 32;

// One cycle in 1024 steps, and a guard entry so that interpolating in the last
// step needs no wrap.
const std::array<double, (1 << sine_bits) + 1> sine_table = [] {
  std::array<double, (1 << sine_bits) + 1> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = std::sin(2 * M_PI * double(i) / (1 << sine_bits));
  return t;
}();

inline double sine(uint64_t phase) {
  uint64_t i = phase >> (64 - sine_bits);
  double f = double((phase >> (64 - sine_bits - fraction_bits)) & 0xffffffffu) * 0x1p-32;
  return sine_table[i] + (sine_table[i + 1] - sine_table[i]) * f;
}

// Cycles per sample to a phase step; whole cycles fall away (a tone above the
// card's rate folds back as the sampling folds it).
inline uint64_t phase_step(double cycles) {
  if (cycles >= 1) cycles -= std::floor(cycles);
  return uint64_t(cycles * 0x1p64);
}

double level_to_amplitude(double db) { return std::pow(10.0, db / 20.0); }

// ---- the parts --------------------------------------------------------------

struct oscillator {
  double frequency = 0;
  double amplitude = 0;
  uint64_t phase = 0;
  uint64_t step = 0;

  void start(double hz, double level) {
    frequency = hz;
    amplitude = level;
    phase = 0;
    set_rate(default_rate);
  }
  void set_rate(double rate) { step = phase_step(frequency / rate); }
  double next() {
    double v = amplitude * sine(phase);
    phase += step;
    return v;
  }
  void skip(size_t n) { phase += step * uint64_t(n); }
};

// White noise with a flat spectrum: sample i is a hash of i (splitmix64), taken
// as uniform in [-1, 1) and scaled by sqrt(3) rms, so the level is exact, the
// peak stays at 1.73 times the rms and skipping costs nothing.
struct noise_generator {
  double scale = 0;
  uint64_t index = 0;

  void start(double rms) {
    scale = rms * std::sqrt(3.0);
    index = 0;
  }
  void set_rate(double) {}
  double next() {
    uint64_t z = (index++ + 1) * 0x9e3779b97f4a7c15u;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    z ^= z >> 31;
    return scale * (double(z >> 11) * 0x1p-52 - 1.0);
  }
  void skip(size_t n) { index += n; }
};

// A logarithmic sweep: the frequency is multiplied by a constant ratio every
// sample, from f1 at the first sample of a period to f2 at its last. The period
// in samples follows the rate; a rate change keeps the time within the period.
struct sweep_generator {
  double f1 = 0, f2 = 0, seconds = 0, amplitude = 0;
  double rate = 0;
  double inverse_rate = 0;
  double ratio = 1;
  double frequency = 0;
  uint64_t period = 1;
  uint64_t position = 0;  // samples into the period
  uint64_t phase = 0;
  uint64_t period_advance = 0;  // the phase a whole period adds; 0: not yet known

  void start(double from, double to, double period_seconds, double level) {
    f1 = from;
    f2 = to;
    seconds = period_seconds;
    amplitude = level;
    rate = 0;
    position = 0;
    phase = 0;
    set_rate(default_rate);
  }
  void set_rate(double hz) {
    if (rate > 0) position = uint64_t(std::llround(double(position) * hz / rate));
    rate = hz;
    inverse_rate = 1 / hz;
    period = std::max<uint64_t>(1, uint64_t(std::llround(seconds * hz)));
    position %= period;
    ratio = period > 1 ? std::pow(f2 / f1, 1.0 / double(period - 1)) : 1.0;
    frequency = f1 * std::pow(ratio, double(position));
    period_advance = 0;
  }
  void step() {
    phase += phase_step(frequency * inverse_rate);
    if (++position == period) {
      position = 0;
      frequency = f1;
    } else {
      frequency *= ratio;
    }
  }
  double next() {
    double v = amplitude * sine(phase);
    step();
    return v;
  }
  // Goes through the same steps as a read, so the timeline is exactly the one a
  // read would have taken; whole periods from the start of one all add the same
  // phase (the steps are integers), so a long skip costs at most three periods.
  void skip(size_t n) {
    for (; n > 0 && position != 0; --n) step();
    if (n >= period) {
      if (period_advance == 0) {
        uint64_t before = phase;
        for (uint64_t i = 0; i < period; ++i) step();
        period_advance = phase - before;
        phase = before;
      }
      phase += period_advance * uint64_t(n / period);
      n %= period;
    }
    for (; n > 0; --n) step();
  }
};

// The demo: a 1 kHz tone (the reference frequency of the dB/octave gain), a
// softer one at 5 kHz, a sweep across the band every 20 seconds, and a noise
// floor that shows on the logarithmic amplitude axis. The parts' peaks add up
// to 0.89 of full scale, just short of the clipping warning.
struct demo_mix {
  oscillator low, high;
  sweep_generator sweep;
  noise_generator noise;

  void start() {
    low.start(1000, level_to_amplitude(-8));
    high.start(5000, level_to_amplitude(-14));
    sweep.start(50, 20000, 20, level_to_amplitude(-12));
    noise.start(level_to_amplitude(-32));
  }
  void set_rate(double hz) {
    low.set_rate(hz);
    high.set_rate(hz);
    sweep.set_rate(hz);
  }
  double next() { return low.next() + high.next() + sweep.next() + noise.next(); }
  void skip(size_t n) {
    low.skip(n);
    high.skip(n);
    sweep.skip(n);
    noise.skip(n);
  }
};

#if VULY_VECTOR

// z * c modulo 2^64 in each lane, from 32-bit halves: AVX2 multiplies no wider.
VULY_AVX2 inline __m256i times(__m256i z, uint64_t c) {
  const __m256i c_low = _mm256_set1_epi64x(int64_t(c & 0xffffffff));
  const __m256i c_high = _mm256_set1_epi64x(int64_t(c >> 32));
  const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(z, 32), c_low),
                                         _mm256_mul_epu32(z, c_high));
  return _mm256_add_epi64(_mm256_mul_epu32(z, c_low), _mm256_slli_epi64(cross, 32));
}

// A double of each lane below 2^52, exactly: its bits are 2^52 + k.
VULY_AVX2 inline __m256d exact_double(__m256i k) {
  return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(k, _mm256_set1_epi64x(0x4330000000000000))),
                       _mm256_set1_pd(0x1p52));
}

// convert() of four values, into four bytes; none is not a number. Its limits
// are the rounding of v held in [0.5, 255] (0.5 rounds to 0, halves to even), and
// once the shifter is added the low bits of each double are the rounded value.
VULY_AVX2 inline void convert4(__m256d x, uint8_t* out) {
  __m256d v = _mm256_add_pd(_mm256_set1_pd(128.0), _mm256_mul_pd(_mm256_set1_pd(127.5), x));
  v = _mm256_min_pd(_mm256_max_pd(v, _mm256_set1_pd(0.5)), _mm256_set1_pd(255.0));
  const __m256i rounded = _mm256_permutevar8x32_epi32(
      _mm256_castpd_si256(_mm256_add_pd(v, _mm256_set1_pd(0x1.8p52))),
      _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
  const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(rounded), _mm_setzero_si128());
  const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(out, &bytes, 4);
}

// A tone's samples four at a time, through the very operations of sine(),
// next() and convert() in the same order (no fused multiply-add), so that each
// is the sample next() would give.
VULY_AVX2 void read_tone_avx2(oscillator& o, uint8_t* out, size_t n) {
  const uint64_t step = o.step;
  __m256i phase = _mm256_set_epi64x(int64_t(o.phase + 3 * step), int64_t(o.phase + 2 * step),
                                    int64_t(o.phase + step), int64_t(o.phase));
  const __m256i step4 = _mm256_set1_epi64x(int64_t(4 * step));
  const __m256i low32 = _mm256_set1_epi64x(0xffffffff);
  const __m256d amplitude = _mm256_set1_pd(o.amplitude);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256i index = _mm256_srli_epi64(phase, 64 - sine_bits);
    const __m256d a = _mm256_i64gather_pd(sine_table.data(), index, 8);
    const __m256d b = _mm256_i64gather_pd(sine_table.data() + 1, index, 8);
    const __m256i fraction =
        _mm256_and_si256(_mm256_srli_epi64(phase, 64 - sine_bits - fraction_bits), low32);
    const __m256d f = _mm256_mul_pd(exact_double(fraction), _mm256_set1_pd(0x1p-32));
    const __m256d sine = _mm256_add_pd(a, _mm256_mul_pd(_mm256_sub_pd(b, a), f));
    const __m256d x = _mm256_mul_pd(amplitude, sine);
    convert4(x, out + i);
    phase = _mm256_add_epi64(phase, step4);
  }
  o.phase += step * uint64_t(i);
  for (; i < n; ++i) out[i] = convert(o.next());
}

// The noise four samples at a time, as next() makes each:
//  - (index + 1) * c goes up by c from sample to sample, so the first product is
//    a sum;
//  - double(z >> 11) * 2^-52 - 1 is exact in either form: the 52 low bits of
//    z >> 11 under a 1.0 exponent are 1 + (z >> 11 mod 2^52) * 2^-52, and bit 63
//    of z, the 53rd, decides whether 1 or 2 comes off.
VULY_AVX2 void read_noise_avx2(noise_generator& g, uint8_t* out, size_t n) {
  constexpr uint64_t golden = 0x9e3779b97f4a7c15u;
  const uint64_t first = g.index + 1;
  __m256i z0 = _mm256_set_epi64x(int64_t((first + 3) * golden), int64_t((first + 2) * golden),
                                 int64_t((first + 1) * golden), int64_t(first * golden));
  const __m256i step = _mm256_set1_epi64x(int64_t(4 * golden));
  const __m256i fraction = _mm256_set1_epi64x(0x000fffffffffffff);
  const __m256i one = _mm256_set1_epi64x(0x3ff0000000000000);
  const __m256d minus_two = _mm256_set1_pd(-2.0), minus_one = _mm256_set1_pd(-1.0);
  const __m256d scale = _mm256_set1_pd(g.scale);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __m256i z = times(_mm256_xor_si256(z0, _mm256_srli_epi64(z0, 30)), 0xbf58476d1ce4e5b9u);
    z = times(_mm256_xor_si256(z, _mm256_srli_epi64(z, 27)), 0x94d049bb133111ebu);
    z = _mm256_xor_si256(z, _mm256_srli_epi64(z, 31));
    const __m256d mantissa = _mm256_castsi256_pd(
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi64(z, 11), fraction), one));
    const __m256d uniform =
        _mm256_add_pd(mantissa, _mm256_blendv_pd(minus_two, minus_one, _mm256_castsi256_pd(z)));
    convert4(_mm256_mul_pd(scale, uniform), out + i);
    z0 = _mm256_add_epi64(z0, step);
  }
  g.index += i;
  for (; i < n; ++i) out[i] = convert(g.next());
}

bool have_avx2() { return simd::avx2(); }

#else

bool have_avx2() { return false; }
void read_tone_avx2(oscillator&, uint8_t*, size_t) {}
void read_noise_avx2(noise_generator&, uint8_t*, size_t) {}

#endif

// A generator's samples: four at a time where it can, one by one otherwise.
template <class G>
void read_samples(G* g, uint8_t* out, size_t n) {
  if constexpr (std::is_same_v<G, oscillator>) {
    if (have_avx2()) return read_tone_avx2(*g, out, n);
  } else if constexpr (std::is_same_v<G, noise_generator>) {
    if (have_avx2()) return read_noise_avx2(*g, out, n);
  }
  for (size_t i = 0; i < n; ++i) out[i] = convert(g->next());
}

oscillator tone;
noise_generator noise;
sweep_generator sweep;
demo_mix demo;

template <class G>
void bind(G* g, pc::sound_card::input* in) {
  in->context = g;
  in->set_rate = [](void* c, double hz) { static_cast<G*>(c)->set_rate(hz); };
  in->read = [](void* c, uint8_t* out, size_t n) { read_samples(static_cast<G*>(c), out, n); };
  in->skip = [](void* c, size_t n) { static_cast<G*>(c)->skip(n); };
}

// ---- the source names ------------------------------------------------------

// "FREQ[,LEVEL]" after the ':'.
bool open_tone(std::string_view args, const open_options&, pc::sound_card::input* in,
               std::string* why) {
  if (args.empty() || args[0] != ':') {
    *why = "a tone needs a frequency: tone:FREQ[,LEVEL]";
    return false;
  }
  args.remove_prefix(1);
  size_t comma = args.find(',');
  double hz = 0, db = -6;
  if (!parse_number(args.substr(0, comma), &hz) || hz <= 0) {
    *why = "the frequency must be a number of Hz above 0 (tone:FREQ[,LEVEL])";
    return false;
  }
  if (comma != std::string_view::npos && !parse_number(args.substr(comma + 1), &db)) {
    *why = "the level must be a number of dB (tone:FREQ[,LEVEL])";
    return false;
  }
  tone.start(hz, level_to_amplitude(db));
  bind(&tone, in);
  return true;
}

// ",LEVEL" or nothing.
bool open_noise(std::string_view args, const open_options&, pc::sound_card::input* in,
                std::string* why) {
  double db = -20;
  if (!args.empty() && (args[0] != ',' || !parse_number(args.substr(1), &db))) {
    *why = "the level must be a number of dB (noise[,LEVEL])";
    return false;
  }
  noise.start(level_to_amplitude(db));
  bind(&noise, in);
  return true;
}

// ":F1-F2[,SECONDS]".
bool open_sweep(std::string_view args, const open_options&, pc::sound_card::input* in,
                std::string* why) {
  const char* usage = " (sweep:F1-F2[,SECONDS])";
  double f1 = 0, f2 = 0, seconds = 10;
  size_t dash = std::string_view::npos;
  if (!args.empty() && args[0] == ':') {
    args.remove_prefix(1);
    // The dash after F1, not one inside an exponent ("1e-3").
    for (size_t i = 1; i < args.size() && dash == std::string_view::npos; ++i)
      if (args[i] == '-' && args[i - 1] != 'e' && args[i - 1] != 'E') dash = i;
  }
  if (dash == std::string_view::npos) {
    *why = std::string("a sweep needs two frequencies") + usage;
    return false;
  }
  size_t comma = args.find(',', dash);
  if (!parse_number(args.substr(0, dash), &f1) || f1 <= 0 ||
      !parse_number(args.substr(dash + 1, comma - dash - 1), &f2) || f2 <= 0) {
    *why = std::string("the frequencies must be numbers of Hz above 0") + usage;
    return false;
  }
  if (comma != std::string_view::npos &&
      (!parse_number(args.substr(comma + 1), &seconds) || seconds <= 0)) {
    *why = std::string("the period must be a number of seconds above 0") + usage;
    return false;
  }
  sweep.start(f1, f2, seconds, level_to_amplitude(-6));
  bind(&sweep, in);
  return true;
}

bool no_arguments(std::string_view args, const char* name, std::string* why) {
  if (args.empty()) return true;
  *why = std::string(name) + " takes no arguments";
  return false;
}

bool open_demo(std::string_view args, const open_options&, pc::sound_card::input* in,
               std::string* why) {
  if (!no_arguments(args, "demo", why)) return false;
  demo.start();
  bind(&demo, in);
  return true;
}

bool open_silence(std::string_view args, const open_options&, pc::sound_card::input* in,
                  std::string* why) {
  if (!no_arguments(args, "silence", why)) return false;
  in->set_rate = [](void*, double) {};
  in->read = [](void*, uint8_t* out, size_t n) { std::memset(out, silence, n); };
  in->skip = [](void*, size_t) {};
  return true;
}

void close_nothing() {}

}  // namespace

const backend tone_backend = {"tone", "tone:FREQ[,LEVEL]", false, open_tone, close_nothing};
const backend noise_backend = {"noise", "noise[,LEVEL]", false, open_noise, close_nothing};
const backend sweep_backend = {"sweep", "sweep:F1-F2[,SECONDS]", false, open_sweep,
                               close_nothing};
const backend demo_backend = {"demo", "demo", false, open_demo, close_nothing};
const backend silence_backend = {"silence", "silence", false, open_silence, close_nothing};

}  // namespace host::sources
