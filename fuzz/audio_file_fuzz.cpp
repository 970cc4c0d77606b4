// SPDX-License-Identifier: MIT
// The audio-file source on any bytes: the file is opened as file:PATH opens it
// (libsndfile, then the checks of its rate and channels), and, when it opens,
// played through the card's rate changes, reads and skips as the card drives it,
// looping. Beyond not crashing, an opened file gives only converter values and a
// refusal is one line that names the source. The seeds are small WAV, FLAC, Ogg
// and AIFF files that scripts/fuzz.sh has fuzz_audio_file_seeds write.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/sources/source.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// The input as a file that needs no disk: a memory file reached by its path.
int memory_file = -1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (memory_file < 0) memory_file = memfd_create("audio", 0);
  require(memory_file >= 0);
  require(ftruncate(memory_file, 0) == 0);
  require(pwrite(memory_file, data, size, 0) == ssize_t(size));
  const std::string name = "file:/proc/self/fd/" + std::to_string(memory_file);

  host::sources::open_options options;
  options.loop = true;
  pc::sound_card::input in;
  std::string error;
  if (!host::sources::open(name, options, &in, &error)) {
    require(error.rfind(name + ": ", 0) == 0 && error.find('\n') == std::string::npos);
    return 0;
  }
  std::vector<uint8_t> samples(2049);
  // The rates of the lowest and the highest time constants, and one between.
  for (const double rate : {1e6 / 256, 1e6 / 22, 1e6}) {
    in.set_rate(in.context, rate);
    in.read(in.context, samples.data(), samples.size());
    in.skip(in.context, size_t(rate * 1.5));  // a skip that seeks
    in.skip(in.context, 100);                 // one that decodes
    in.read(in.context, samples.data(), 64);
  }
  host::sources::close();
  return 0;
}
