// SPDX-License-Identifier: MIT
// What the simulated card hears in the card's and the capture tests: inputs that say where in
// their timeline each transfer took its samples.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/sound_card.h"

namespace card_inputs {

// Sample n is the low byte of n, so a block shows which samples it holds; every
// read and skip is logged. The card calls it from one thread at a time; read the
// log once the card is shut down or, in fast mode, at any time.
struct counting {
  uint64_t next = 0;
  std::vector<uint64_t> read_starts;
  std::vector<size_t> read_sizes;
  std::vector<double> rates;
  uint64_t skipped = 0;

  static uint8_t sample(uint64_t n) { return uint8_t(n); }

  pc::sound_card::input input() {
    pc::sound_card::input in;
    in.context = this;
    in.set_rate = [](void* c, double hz) { static_cast<counting*>(c)->rates.push_back(hz); };
    in.read = [](void* c, uint8_t* out, size_t n) {
      auto& self = *static_cast<counting*>(c);
      self.read_starts.push_back(self.next);
      self.read_sizes.push_back(n);
      for (size_t i = 0; i < n; ++i) out[i] = sample(self.next + i);
      self.next += n;
    };
    in.skip = [](void* c, size_t n) {
      auto& self = *static_cast<counting*>(c);
      self.next += n;
      self.skipped += n;
    };
    return in;
  }
};

// A live device: `arriving` samples of value `level` wait each time the card
// looks; 0 is a device that has gone quiet.
struct live {
  size_t arriving = 0;
  uint8_t level = 0;
  int flushes = 0;
  size_t taken = 0;

  pc::sound_card::input input() {
    pc::sound_card::input in;
    in.context = this;
    in.set_rate = [](void*, double) {};
    in.read = [](void* c, uint8_t* out, size_t n) {
      auto& self = *static_cast<live*>(c);
      std::memset(out, self.level, n);
      self.taken += n;
    };
    in.skip = [](void* c, size_t n) { static_cast<live*>(c)->taken += n; };
    in.available = [](void* c) { return static_cast<live*>(c)->arriving; };
    in.flush = [](void* c) { ++static_cast<live*>(c)->flushes; };
    return in;
  }
};

// A live device whose samples are numbered as they arrive (sample n is the low
// byte of n): the test makes them arrive; the card takes, skips or flushes them,
// and hears when each burst came (on the machine's clock, as the test moves it).
struct stream {
  std::atomic<uint64_t> arrived{0};
  std::atomic<uint64_t> consumed{0};
  std::atomic<int> flushes{0};
  std::vector<std::pair<size_t, int64_t>> bursts;  // not yet told of
  size_t told = 0;

  void arrive(uint64_t n) {
    bursts.emplace_back(size_t(n), pc::machine::now());
    arrived += n;
    pc::sound_card::input_arrived();
  }

  pc::sound_card::input input() {
    pc::sound_card::input in;
    in.context = this;
    in.set_rate = [](void*, double) {};
    in.read = [](void* c, uint8_t* out, size_t n) {
      auto& self = *static_cast<stream*>(c);
      for (size_t i = 0; i < n; ++i) out[i] = uint8_t(self.consumed + i);
      self.consumed += n;
    };
    in.skip = [](void* c, size_t n) { static_cast<stream*>(c)->consumed += n; };
    in.available = [](void* c) {
      auto& self = *static_cast<stream*>(c);
      return size_t(self.arrived - self.consumed);
    };
    in.flush = [](void* c) {
      auto& self = *static_cast<stream*>(c);
      self.consumed = self.arrived.load();
      self.told = self.bursts.size();
      ++self.flushes;
    };
    in.arrival = [](void* c, size_t* count, int64_t* at) {
      auto& self = *static_cast<stream*>(c);
      if (self.told == self.bursts.size()) return false;
      std::tie(*count, *at) = self.bursts[self.told++];
      return true;
    };
    return in;
  }
};

}  // namespace card_inputs
