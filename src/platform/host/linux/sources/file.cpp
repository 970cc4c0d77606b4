// SPDX-License-Identifier: MIT
// file:PATH: an audio file in any format libsndfile reads, its channels mixed to
// mono and resampled with libsoxr to the card's rate.
//
// The file's timeline is in seconds: when the card's rate changes, the position
// reached so far is worked out from the samples taken at the old rate, the file
// is sought there and a new resampler starts at the new rate. Reading streams
// through buffers made at open, so nothing is allocated while the card reads.
#include <sndfile.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/host/sources/backend.h"
#include "platform/host/linux/sources/resampler.h"

namespace host::sources {
namespace {

constexpr size_t chunk_frames = 4096;
// The rates a file may have. Beyond them the resampler's work per block grows
// without bound (a header can claim 2^31 Hz for a single frame).
constexpr int lowest_file_rate = 1;
constexpr int highest_file_rate = 10'000'000;
// A skip is decoded, so that the resampler's filter runs on, only while it is
// this many frames of the file at most; a longer one seeks.
constexpr double most_decoded_skip_frames = 1 << 18;
// The most the resampler raises the rate by (see audio_file::repeat). With the
// card at most at 1 MHz, a frame is repeated fewer times than a chunk holds.
constexpr double highest_rise = 256;
static_assert(1e6 / highest_rise / lowest_file_rate < double(chunk_frames));

struct audio_file {
  SNDFILE* sf = nullptr;
  int channels = 0;
  double file_rate = 0;
  int64_t frames = 0;
  bool seekable = false;
  bool loop = false;

  soxr_t resampler = nullptr;
  double rate = 0;              // the card's, which the resampler produces
  // A file far below the card's rate has each frame repeated this often before
  // the resampler, which then rises by at most highest_rise: past that its
  // filter grows with the ratio, to millions of samples for a file at 1 Hz.
  int repeat = 1;
  int64_t anchor = 0;           // the file frame at which the resampler started
  uint64_t taken = 0;           // samples taken at the card's rate since then

  std::vector<float> whole;        // a looping file of at most a chunk, read once
  int64_t whole_at = 0;            // the next frame of it
  std::vector<float> interleaved;  // chunk_frames frames as the file has them
  std::vector<float> mono;
  size_t mono_used = 0, mono_count = 0;
  std::vector<float> resampled;
  size_t out_used = 0, out_count = 0;
  bool input_ended = false;     // read to its end (and not looping)
  bool drained = false;         // and the resampler has given its last sample
};

audio_file file;

// A looping file that fits in a chunk is read from memory: wrapping round it is
// then a copy, not a seek and a read of a few frames on the disk.
sf_count_t read_frames(audio_file& f, float* out, sf_count_t n) {
  if (f.whole.empty()) return sf_readf_float(f.sf, out, n);
  const sf_count_t k = std::min<sf_count_t>(n, f.frames - f.whole_at);
  std::copy_n(f.whole.data() + f.whole_at * f.channels, size_t(k * f.channels), out);
  f.whole_at += k;
  return k;
}

sf_count_t seek_frame(audio_file& f, sf_count_t at) {
  if (f.whole.empty()) return sf_seek(f.sf, at, SEEK_SET);
  if (at < 0 || at > f.frames) return -1;
  f.whole_at = at;
  return at;
}

// A whole chunk, wrapping round as often as a looping file needs: a file of a few
// frames at a high rate would otherwise cost the resampler a call per frame.
// Each frame goes to the resampler `repeat` times over. A rewind that gives no
// frame ends the loop: the file was emptied under us, or it opens but not one
// of its frames decodes (an Ogg cut short).
void read_chunk(audio_file& f) {
  const sf_count_t wanted = sf_count_t(chunk_frames / f.repeat);
  sf_count_t n = 0;
  bool rewound = false;
  while (n < wanted) {
    const sf_count_t got = read_frames(f, f.interleaved.data() + n * f.channels, wanted - n);
    if (got > 0) {
      n += got;
      rewound = false;
      continue;
    }
    if (rewound || !f.loop || !f.seekable || f.frames <= 0 || seek_frame(f, 0) != 0) break;
    rewound = true;
  }
  if (n == 0) f.input_ended = true;
  const float* in = f.interleaved.data();
  const float gain = 1.0f / float(f.channels);
  float* out = f.mono.data();
  for (sf_count_t i = 0; i < n; ++i) {
    float sum = 0;
    for (int c = 0; c < f.channels; ++c) sum += *in++;
    out = std::fill_n(out, f.repeat, sum * gain);
  }
  f.mono_used = 0;
  f.mono_count = size_t(n) * size_t(f.repeat);
}

// More resampled samples; false once the resampler is drained.
bool refill(audio_file& f) {
  while (!f.drained) {
    if (f.mono_used == f.mono_count && !f.input_ended) read_chunk(f);
    size_t used = 0, made = 0;
    soxr_error_t error = nullptr;
    if (f.mono_used < f.mono_count) {
      // No more input than the output buffer takes: the resampler keeps what
      // the buffer cannot, and a file at 1 Hz would give it millions to keep.
      const size_t fits = std::max<size_t>(
          1, size_t(double(f.resampled.size()) * f.file_rate * f.repeat / f.rate));
      error = soxr_process(f.resampler, f.mono.data() + f.mono_used,
                           std::min(f.mono_count - f.mono_used, fits), &used, f.resampled.data(),
                           f.resampled.size(), &made);
      f.mono_used += used;
    } else {
      // In null: the input has ended, give what the filter still holds.
      error = soxr_process(f.resampler, nullptr, 0, nullptr, f.resampled.data(),
                           f.resampled.size(), &made);
      if (made == 0) f.drained = true;
    }
    if (error) f.drained = true;
    f.out_used = 0;
    f.out_count = made;
    if (made > 0) return true;
  }
  return false;
}

// The next n samples into out, or past them when out is null.
void take(audio_file& f, uint8_t* out, size_t n) {
  while (n > 0) {
    if (f.out_used == f.out_count && !refill(f)) {
      if (out) std::memset(out, silence, n);
      reached_end();
      return;
    }
    size_t k = std::min(n, f.out_count - f.out_used);
    if (out) {
      const float* s = f.resampled.data() + f.out_used;
      for (size_t i = 0; i < k; ++i) out[i] = convert(s[i]);
      out += k;
    }
    f.out_used += k;
    f.taken += k;
    n -= k;
  }
}

// Starts resampling to hz from file frame at.
void restart(audio_file& f, int64_t at, double hz) {
  if (f.resampler) soxr_delete(f.resampler);
  f.rate = hz;
  f.repeat = std::max(1, int(std::ceil(hz / (f.file_rate * highest_rise))));
  f.resampler = open_resampler(f.file_rate * f.repeat, hz, nullptr);
  f.out_used = f.out_count = 0;
  f.anchor = at;
  f.taken = 0;
  f.drained = f.resampler == nullptr;
  if (!f.seekable) return;  // it goes on from where reading stands
  f.mono_used = f.mono_count = 0;
  if (at >= f.frames) {
    f.input_ended = f.drained = true;
  } else if (seek_frame(f, at) == at) {
    f.input_ended = false;
  }
}

void set_file_rate(void* context, double hz) {
  audio_file& f = *static_cast<audio_file*>(context);
  assert(hz > 0);
  if (hz == f.rate || (f.drained && f.input_ended)) {
    f.rate = hz;
    return;
  }
  int64_t at = f.anchor + std::llround(double(f.taken) * f.file_rate / f.rate);
  if (f.loop && f.frames > 0) at %= f.frames;
  restart(f, at, hz);
}

void read_file(void* context, uint8_t* out, size_t n) {
  take(*static_cast<audio_file*>(context), out, n);
}

// A skip of more than a second (the card was idle, the display frozen), or of
// more of the file than is quickly decoded, seeks to where the file stands by
// then instead of decoding what nobody hears. What the
// resampler still holds of the old place is passed over, so the first samples
// after the skip are those of the new place (blurred by the filter's length).
void skip_file(void* context, size_t n) {
  audio_file& f = *static_cast<audio_file*>(context);
  const double skipped_frames = double(n) * f.file_rate / f.rate;
  if ((double(n) <= f.rate && skipped_frames <= most_decoded_skip_frames) || !f.seekable ||
      f.input_ended)
    return take(f, nullptr, n);
  int64_t at = f.anchor + std::llround(double(f.taken + n) * f.file_rate / f.rate);
  if (f.loop && f.frames > 0) at %= f.frames;
  if (at >= f.frames) {
    f.out_used = f.out_count = f.mono_used = f.mono_count = 0;
    f.input_ended = f.drained = true;
    reached_end();
    return;
  }
  if (seek_frame(f, at) != at) return take(f, nullptr, n);
  f.out_used = f.out_count = f.mono_used = f.mono_count = 0;
  take(f, nullptr, size_t(std::llround(soxr_delay(f.resampler))));
  f.anchor = at;
  f.taken = 0;
}

// sndfile's messages end with a full stop, which a line that names the source
// does not need.
std::string trimmed(const char* message) {
  std::string s = message ? message : "unknown error";
  while (!s.empty() && (s.back() == '.' || s.back() == ' ' || s.back() == '\n')) s.pop_back();
  return s;
}

bool open_file(std::string_view args, const open_options& options, pc::sound_card::input* in,
               std::string* why) {
  // Opened here first so that a missing or unreadable file is told as the system
  // tells it; sndfile reads from the descriptor and closes it.
  const int fd = open_named_file(args, "file", "file:PATH", nullptr, nullptr, why);
  if (fd < 0) return false;
  SF_INFO info{};
  SNDFILE* sf = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
  if (!sf) {
    *why = "not an audio file that can be read (" + trimmed(sf_strerror(nullptr)) + ")";
    return false;
  }
  if (info.channels < 1 || info.samplerate <= 0) {
    sf_close(sf);
    *why = "the file has no channels or no sample rate";
    return false;
  }
  if (info.samplerate < lowest_file_rate || info.samplerate > highest_file_rate) {
    sf_close(sf);
    *why = "the file's sample rate, " + std::to_string(info.samplerate) +
           " Hz, is outside 1 Hz to 10 MHz";
    return false;
  }
  file = audio_file{};
  file.sf = sf;
  file.channels = info.channels;
  file.file_rate = info.samplerate;
  file.frames = info.frames;
  file.seekable = info.seekable != 0;
  file.loop = options.loop;
  file.interleaved.resize(chunk_frames * size_t(info.channels));
  file.mono.resize(chunk_frames);
  file.resampled.resize(chunk_frames);
  if (file.loop && file.seekable && file.frames > 0 && file.frames <= sf_count_t(chunk_frames)) {
    file.whole.resize(size_t(file.frames) * size_t(info.channels));
    if (sf_readf_float(sf, file.whole.data(), file.frames) != file.frames) file.whole.clear();
    sf_seek(sf, 0, SEEK_SET);
  }
  restart(file, 0, default_rate);
  if (!file.resampler) {
    open_resampler(file.file_rate * file.repeat, default_rate, why);
    sf_close(sf);
    file = audio_file{};
    return false;
  }
  in->context = &file;
  in->set_rate = set_file_rate;
  in->read = read_file;
  in->skip = skip_file;
  return true;
}

void close_file() {
  if (file.resampler) soxr_delete(file.resampler);
  if (file.sf) sf_close(file.sf);
  file = audio_file{};
}

}  // namespace

const backend file_backend = {"file", "file:PATH", false, open_file, close_file};

}  // namespace host::sources
