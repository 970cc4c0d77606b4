// SPDX-License-Identifier: MIT
// file:PATH: audio files written here with libsndfile, read back mixed to mono
// and resampled to the card's rate.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "host/sources_signal.h"
#include "platform/host/bios/keyboard.h"
#include "support/analyser.h"

namespace {

using namespace sources_test;

// One frame of the file at time t (seconds): its channels' values.
using signal = std::function<std::vector<double>(double t)>;

signal sine(double hz, double left, double right) {
  return [=](double t) {
    double x = std::sin(2 * M_PI * hz * t);
    return std::vector<double>{left * x, right * x};
  };
}

class SourcesFile : public analyser::PoweredOn {
 protected:
  void SetUp() override {
    PoweredOn::SetUp();
    char tmpl[] = "/tmp/vuly-file-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override {
    host::sources::close();
    PoweredOn::TearDown();
    std::filesystem::remove_all(dir);
  }
  std::string write(const std::string& name, int format, int rate, int channels, double seconds,
                    const signal& s) {
    std::string path = dir + "/" + name;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (!f) return path;
    std::vector<double> frames;
    for (int i = 0; i < int(seconds * rate); ++i) {
      auto frame = s(double(i) / rate);
      frames.insert(frames.end(), frame.begin(), frame.begin() + channels);
    }
    sf_writef_double(f, frames.data(), sf_count_t(frames.size()) / channels);
    sf_close(f);
    return path;
  }
  pc::sound_card::input open(const std::string& path, bool loop = false) {
    host::sources::open_options options;
    options.loop = loop;
    pc::sound_card::input in;
    std::string error;
    EXPECT_TRUE(host::sources::open("file:" + path, options, &in, &error)) << error;
    return in;
  }
  // Samples until the source ends, at most limit.
  size_t count_until_end(const pc::sound_card::input& in, size_t limit) {
    size_t n = 0;
    std::vector<uint8_t> block(256);
    while (n < limit && !host::sources::at_end()) {
      in.read(in.context, block.data(), block.size());
      n += block.size();
    }
    return n;
  }

  std::string dir;
};

TEST_F(SourcesFile, AStereoWavAt22050IsHeardInMonoAtTheCardsRate) {
  auto path = write("tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 2, 2.0,
                    sine(1000, 0.5, 0.5));
  auto in = open(path);
  in.set_rate(in.context, rate_44100);
  auto s = read(in, size_t(1.5 * rate_44100));
  EXPECT_NEAR(crossing_frequency(s, rate_44100, 1000), 1000, 0.5);
  EXPECT_NEAR(amplitude_at(s, 1000, rate_44100), 0.5, 0.01);
  EXPECT_FALSE(host::sources::at_end());
}

TEST_F(SourcesFile, ChannelsAreMixedToTheirMean) {
  const struct {
    double left, right, heard;
  } cases[] = {{0.5, 0.5, 0.5}, {0.8, 0, 0.4}, {0, 0.6, 0.3}, {0.5, -0.5, 0}, {0.9, -0.3, 0.3}};
  for (const auto& c : cases) {
    auto path = write("mix.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 1.0,
                      sine(1500, c.left, c.right));
    auto in = open(path);
    auto s = read(in, 40000);
    EXPECT_NEAR(amplitude_at(s, 1500, rate_44100), c.heard, 0.01) << c.left << " " << c.right;
    host::sources::close();
  }
}

TEST_F(SourcesFile, FormatsThatLibsndfileReadsAreHeardAlike) {
  const struct {
    const char* name;
    int format;
    int channels;
  } cases[] = {
      {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1},
      {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2},
      {"tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1},
      {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1},
  };
  for (const auto& c : cases) {
    auto path = write(c.name, c.format, 48000, c.channels, 1.0, sine(2500, 0.7, 0.7));
    auto in = open(path);
    in.set_rate(in.context, rate_22050);
    auto s = read(in, 20000);
    EXPECT_NEAR(crossing_frequency(s, rate_22050, 2000, 16000), 2500, 3) << c.name;
    EXPECT_NEAR(amplitude_at(s, 2500, rate_22050), 0.7, 0.02) << c.name;
    host::sources::close();
  }
}

TEST_F(SourcesFile, EndsAfterItsLengthAtTheCardsRateAndThenIsSilent) {
  auto path = write("short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 0.5,
                    sine(440, 0.5, 0.5));
  auto in = open(path);
  in.set_rate(in.context, rate_44100);
  size_t heard = count_until_end(in, 10 * 45454);
  EXPECT_NEAR(double(heard), 0.5 * rate_44100, 300);
  EXPECT_EQ(read(in, 100), std::vector<uint8_t>(100, 128));
}

TEST_F(SourcesFile, LoopStartsAgainWithoutAGap) {
  // 0.1 s holding exactly 100 cycles: the loop is seamless.
  auto path = write("loop.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, 0.1,
                    sine(1000, 0.5, 0.5));
  auto in = open(path, true);
  auto s = read(in, size_t(1.0 * rate_44100));
  EXPECT_FALSE(host::sources::at_end());
  EXPECT_NEAR(crossing_frequency(s, rate_44100, 500), 1000, 1);
  for (size_t at = 500; at + 4000 < s.size(); at += 4000) {
    std::vector<uint8_t> part(s.begin() + std::ptrdiff_t(at), s.begin() + std::ptrdiff_t(at) + 4000);
    EXPECT_NEAR(rms(part), 0.5 / std::sqrt(2), 0.01) << at;
  }
}

// A looping file that gives no frame after it is rewound has nothing more to give:
// it ends as a file that does not loop would, rather than rewinding for ever.
TEST_F(SourcesFile, ALoopThatFindsNothingAfterItsRewindEnds) {
  {
    SCOPED_TRACE("an Ogg cut a little way into its first page of sound");
    const std::string path = write("cut.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1, 0.3,
                                   sine(2000, 0.5, 0.5));
    // The identification and the setup headers, then the pages of sound: the
    // file opens, its length is not known and not one frame decodes.
    std::string bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    size_t sound = 0;
    for (int page = 0; page < 3 && sound != std::string::npos; ++page)
      sound = bytes.find("OggS", page == 0 ? 0 : sound + 1);
    ASSERT_NE(sound, std::string::npos);
    ASSERT_EQ(truncate(path.c_str(), off_t(sound + 100)), 0);
    auto in = open(path, true);
    EXPECT_EQ(read(in, 4096), std::vector<uint8_t>(4096, 128));
    EXPECT_TRUE(host::sources::at_end());
    host::sources::close();
  }
  {
    SCOPED_TRACE("a WAV emptied by another program while it plays");
    const std::string path = write("long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, 1.0,
                                   sine(500, 0.5, 0.5));
    auto in = open(path, true);
    in.set_rate(in.context, rate_22050);
    EXPECT_GT(rms(read(in, 10000)), 0.3);
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    EXPECT_LT(count_until_end(in, 10 * 22222), 10 * 22222u);
    EXPECT_EQ(read(in, 100), std::vector<uint8_t>(100, 128));
  }
}

TEST_F(SourcesFile, ARateChangeKeepsThePlaceInTheFile) {
  auto path = write("second.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 1.0,
                    sine(300, 0.5, 0.5));
  auto in = open(path);
  in.set_rate(in.context, rate_44100);
  read(in, size_t(0.3 * rate_44100));
  in.set_rate(in.context, rate_8000);
  auto s = read(in, 800);
  EXPECT_NEAR(crossing_frequency(s, rate_8000), 300, 8);
  size_t rest = 800 + count_until_end(in, 10 * 8000);
  EXPECT_NEAR(0.3 + double(rest) / rate_8000, 1.0, 0.04);
}

TEST_F(SourcesFile, SkipKeepsTheTimeline) {
  auto path = write("noise.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 32000, 2, 1.0,
                    [](double t) {
                      double x = 0.4 * std::sin(2 * M_PI * 700 * t) + 0.3 * std::sin(2 * M_PI * 4100 * t);
                      return std::vector<double>{x, -0.5 * x};
                    });
  std::vector<uint8_t> whole;
  {
    auto in = open(path);
    whole = read(in, 30000);
    host::sources::close();
  }
  auto in = open(path);
  auto head = read(in, 1000);
  in.skip(in.context, 12345);
  auto tail = read(in, 30000 - 13345);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), whole.begin()));
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + 13345));
}

TEST_F(SourcesFile, ALongSkipLandsWhereTheFileStandsByThen) {
  // A second at 500 Hz, a second at 1 kHz, a second at 2 kHz.
  auto steps = [](double t) {
    double hz = t < 1 ? 500 : t < 2 ? 1000 : 2000;
    double x = 0.5 * std::sin(2 * M_PI * hz * t);
    return std::vector<double>{x, x};
  };
  for (bool loop : {false, true}) {
    auto path = write("steps.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, 3.0, steps);
    auto in = open(path, loop);
    in.set_rate(in.context, rate_22050);
    read(in, size_t(0.2 * rate_22050));
    in.skip(in.context, size_t(1.3 * rate_22050));  // to 1.5 s
    auto s = read(in, size_t(0.2 * rate_22050));
    EXPECT_NEAR(crossing_frequency(s, rate_22050, 200), 1000, 10) << loop;
    in.skip(in.context, size_t(1.2 * rate_22050));  // to 2.9 s
    s = read(in, size_t(0.05 * rate_22050));
    EXPECT_NEAR(crossing_frequency(s, rate_22050, 100), 2000, 50) << loop;
    in.skip(in.context, size_t(1.6 * rate_22050));  // past the end, or round to 1.55 s
    EXPECT_EQ(host::sources::at_end(), !loop);
    s = read(in, size_t(0.2 * rate_22050));
    if (loop)
      EXPECT_NEAR(crossing_frequency(s, rate_22050, 200), 1000, 10);
    else
      EXPECT_EQ(s, std::vector<uint8_t>(s.size(), 128));
    host::sources::close();
  }
}

TEST_F(SourcesFile, AFileThatIsNotAudioIsRefusedWithTheReason) {
  std::string path = dir + "/notes.txt";
  std::ofstream(path) << "these are not samples\n";
  pc::sound_card::input in;
  std::string error;
  EXPECT_FALSE(host::sources::open("file:" + path, {}, &in, &error));
  EXPECT_EQ(error.rfind("file:" + path + ": not an audio file that can be read (", 0), 0u) << error;
  EXPECT_EQ(error.back(), ')');
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

}  // namespace

// A 16-bit mono WAV written byte by byte, so that its header can claim any rate.
std::string wav_claiming(const std::string& path, uint32_t rate, int frames) {
  const auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  const auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  std::string data;
  for (int i = 0; i < frames; ++i) data += u16(uint16_t(8192 + i * 1000));  // 0.25 first
  const std::string fmt = u16(1) + u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16);
  const std::string body = "WAVEfmt " + u32(uint32_t(fmt.size())) + fmt + "data" +
                           u32(uint32_t(data.size())) + data;
  std::ofstream(path, std::ios::binary) << "RIFF" << u32(uint32_t(body.size())) << body;
  return path;
}

TEST_F(SourcesFile, ARateOutsideOneHertzToTenMegahertzIsRefused) {
  const struct {
    uint32_t rate;
    bool accepted;
  } cases[] = {{1, true}, {10'000'000, true}, {10'000'001, false}, {2147483647, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    const std::string path = wav_claiming(dir + "/claims.wav", c.rate, 1);
    pc::sound_card::input in;
    std::string error;
    EXPECT_EQ(host::sources::open("file:" + path, {}, &in, &error), c.accepted) << error;
    if (!c.accepted) {
      EXPECT_NE(error.find(std::to_string(c.rate) + " Hz, is outside 1 Hz to 10 MHz"),
                std::string::npos) << error;
    }
    host::sources::close();
  }
}

// A looping file of one frame at the highest rate: each block takes thousands of
// turns round it. They are served from memory and give the frame's value, 0.25
// of full scale, as a steady level.
TEST_F(SourcesFile, ATinyLoopAtTheHighestRateGivesItsFrameOverAndOver) {
  const std::string path = wav_claiming(dir + "/one.wav", 10'000'000, 1);
  pc::sound_card::input in = open(path, true);
  in.set_rate(in.context, rate_8000);
  read(in, 4096);  // the filter settles
  const std::vector<uint8_t> s = read(in, 2049);
  for (uint8_t v : s) ASSERT_NEAR(v, 160, 1);
  EXPECT_FALSE(host::sources::at_end());
}

// The other end: a file at 1 Hz heard by the card at its highest rate, a million
// samples to each of the file's. The resampler's work and memory stay small,
// skips too, and the level comes through.
TEST_F(SourcesFile, AFileAtOneHertzIsHeardAtTheHighestRateWithoutAnEndlessFilter) {
  const std::string path = wav_claiming(dir + "/slow.wav", 1, 1);
  pc::sound_card::input in = open(path, true);
  in.set_rate(in.context, 1e6);
  read(in, 65536);
  in.skip(in.context, 1'500'000);
  for (uint8_t v : read(in, 2049)) ASSERT_NEAR(v, 160, 1);
}

// Both sources that name a file say so alike: the FIFO has nothing to give, which
// is no fault of a format.
TEST_F(SourcesFile, AFifoWithNoWriterIsRefusedAtOnceAsARawSourceRefusesIt) {
  const std::string path = dir + "/fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  for (const std::string kind : {"file:", "raw:"}) {
    pc::sound_card::input in;
    std::string error;
    EXPECT_FALSE(host::sources::open(kind + path, {}, &in, &error));
    EXPECT_EQ(error, kind + path + ": a FIFO that nothing writes to");
  }
}

TEST_F(SourcesFile, AFifoWithAWriterStreams) {
  const std::string wav = write("tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 1.0,
                                sine(500, 0.5, 0.5));
  const std::string path = dir + "/fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // A reader held open lets the writer in at once; the file (16 KB) fits in the
  // pipe, so the writer is done before the source reads.
  const int holder = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(holder, 0);
  {
    std::ofstream writer(path, std::ios::binary);
    writer << std::ifstream(wav, std::ios::binary).rdbuf();
  }
  pc::sound_card::input in = open(path);
  in.set_rate(in.context, rate_8000);
  const std::vector<uint8_t> s = read(in, 4000);
  ::close(holder);
  EXPECT_NEAR(crossing_frequency(s, rate_8000, 400), 500, 10);
}
