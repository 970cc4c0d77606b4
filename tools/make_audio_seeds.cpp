// SPDX-License-Identifier: MIT
// Writes the seed corpus of the audio-file fuzz target: small files in the formats
// libsndfile reads (WAV in several encodings, FLAC, Ogg Vorbis, AIFF), a few
// hundred frames of a tone each, WAVs whose headers claim the edge rates, and an
// Ogg cut short inside its sound, which opens but gives no frame.
//
//   make_audio_seeds FOLDER
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool write(const std::string& path, int format, int rate, int channels, int frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), sf_strerror(nullptr));
    return false;
  }
  std::vector<float> samples(size_t(frames) * size_t(channels));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = 0.5f * std::sin(float(i / size_t(channels)) * 0.3f);
  sf_writef_float(f, samples.data(), frames);
  sf_close(f);
  return true;
}

// A 16-bit mono WAV written byte by byte, so that its header may claim any rate.
void write_claiming(const std::string& path, uint32_t rate) {
  const auto u32 = [](uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  const auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const std::string data = u16(0x2000) + u16(0xE000);
  const std::string fmt = u16(1) + u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16);
  const std::string body =
      "WAVEfmt " + u32(uint32_t(fmt.size())) + fmt + "data" + u32(uint32_t(data.size())) + data;
  std::ofstream(path, std::ios::binary) << "RIFF" << u32(uint32_t(body.size())) << body;
}

// The Ogg at `from` cut halfway into its sound: its pages are the identification
// header, the comment and setup headers, then the sound.
bool write_cut_ogg(const std::string& from, const std::string& path) {
  std::ifstream in(from, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  size_t sound = 0;
  for (int page = 0; page < 3 && sound != std::string::npos; ++page)
    sound = bytes.find("OggS", page == 0 ? 0 : sound + 1);
  if (sound == std::string::npos) {
    std::fprintf(stderr, "%s: no page of sound\n", from.c_str());
    return false;
  }
  std::ofstream(path, std::ios::binary) << bytes.substr(0, sound + (bytes.size() - sound) / 2);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_audio_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const struct {
    const char* name;
    int format, rate, channels, frames;
  } files[] = {
      {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 200},
      {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 11025, 1, 200},
      {"float_stereo.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 300},
      {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1, 100},
      {"adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 1, 505},
      {"pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16000, 1, 300},
      {"stereo.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 2, 400},
      {"pcm24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 48000, 1, 200},
      {"one_frame.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 96000, 3, 1},
  };
  bool ok = true;
  for (const auto& f : files) ok &= write(folder + "/" + f.name, f.format, f.rate, f.channels, f.frames);
  ok &= write_cut_ogg(folder + "/stereo.ogg", folder + "/cut.ogg");
  write_claiming(folder + "/rate_1.wav", 1);
  write_claiming(folder + "/rate_10M.wav", 10'000'000);
  write_claiming(folder + "/rate_too_high.wav", 2147483647);
  return ok ? 0 : 1;
}
