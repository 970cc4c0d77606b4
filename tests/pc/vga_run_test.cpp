// Read-modify-write runs down columns leave the planes, the latches and the
// change mark exactly as the reads and writes one by one do, one run at a time
// or many at once, on the renderer's plain path and on every path that takes the
// general code.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/pc/io.h"
#include "platform/pc/machine.h"
#include "platform/pc/vga.h"
#include "support/case_name.h"

namespace {

namespace vga = pc::vga;

struct registers {
  const char* name;
  uint8_t map_mask, read_map, mode, rotate, enable_set_reset, bit_mask;
};

void PrintTo(const registers& r, std::ostream* os) { *os << r.name; }

void set_registers(const registers& r) {
  const uint8_t gc[][2] = {{0x00, 0x05}, {0x01, r.enable_set_reset}, {0x02, 0x0A},
                           {0x03, r.rotate}, {0x04, r.read_map}, {0x05, r.mode},
                           {0x07, 0x0F}, {0x08, r.bit_mask}};
  for (const auto& [index, value] : gc) {
    pc::io::out(0x3CE, index);
    pc::io::out(0x3CF, value);
  }
  pc::io::out(0x3C4, 0x02);
  pc::io::out(0x3C5, r.map_mask);
}

struct run {
  uint16_t offset;
  int16_t count;
  uint8_t keep, set;
};

constexpr uint16_t stride = 80;

// How the runs are made.
enum class way { one_by_one, each_on_its_own, all_at_once };

class VgaRun : public ::testing::TestWithParam<registers> {
 protected:
  void SetUp() override {
    pc::machine::power_on();
    vga::set_mode(0x12);
    std::mt19937 random(5);
    start.resize(vga::plane_size);
    for (uint32_t& word : start) word = random();
  }

  static void update(const std::vector<run>& runs) {
    std::vector<uint16_t> offsets;
    std::vector<int16_t> counts;
    std::vector<uint8_t> keeps, sets;
    for (const run& r : runs) {
      offsets.push_back(r.offset);
      counts.push_back(r.count);
      keeps.push_back(r.keep);
      sets.push_back(r.set);
    }
    vga::read_modify_write_runs(
        {offsets.data(), counts.data(), keeps.data(), sets.data(), int(runs.size())}, stride);
  }

  // The words and latches after the runs, made one way or another.
  struct outcome {
    std::vector<uint32_t> words;
    uint32_t latches;
    std::vector<bool> changed;  // by each run, or by all at once
  };
  outcome after(const std::vector<run>& runs, way how) {
    std::memcpy(vga::words(), start.data(), start.size() * sizeof(uint32_t));
    set_registers(GetParam());
    vga::detail::latches = 0x12345678;
    uint64_t generation = vga::generation();
    std::vector<bool> changed;
    const auto note = [&] {
      changed.push_back(vga::generation() != generation);
      generation = vga::generation();
    };
    if (how == way::all_at_once) {
      update(runs);
      note();
    }
    for (const run& r : runs) {
      if (how == way::each_on_its_own) {
        update({r});
      } else if (how == way::one_by_one) {
        uint16_t offset = r.offset;
        for (int i = 0; i < r.count; ++i, offset = uint16_t(offset + stride))
          vga::write(offset, uint8_t((vga::read(offset) & r.keep) | r.set));
      } else {
        continue;
      }
      note();
    }
    const uint32_t latches = vga::detail::latches;
    return {std::vector<uint32_t>(vga::words(), vga::words() + vga::plane_size), latches, changed};
  }

  std::vector<uint32_t> start;
};

// Runs as a pass of bars has them: the words the start leaves, and the first
// ones written again, so that the runs that change nothing are found too.
std::vector<run> bar_runs() {
  std::vector<run> runs = {
      {65500, 3, 0xF0, 0x05},        // past the end of the segment, in 16 bits
      {1234, 0, 0x00, 0xFF},         // nothing
      {1234, -2, 0x00, 0xFF},
      {8000 + 9, 100, 0xBF, 0x00},   // a bar top moving down: its pixel cleared
      {8000 + 9, 100, 0xFF, 0x40},   // and up again: set
      {65535, 1, 0x0F, 0xA0},        // the last byte
      {40000, 20, 0x0F, 0xA0},       // long, with bits both kept and set
      {40000 + 80, 1, 0xFF, 0x00},
  };
  // Eight runs of eight from here on. Single bytes of eight neighbouring columns,
  // as steady bars have them: each set twice, so that the second pass finds
  // every one as it was, first on eight words of their own, then eight times on
  // one word.
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < 8; ++k) runs.push_back({uint16_t(16000 + 80 * k + 3), 1, 0xFF, uint8_t(0x80 >> k)});
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < 8; ++k) runs.push_back({uint16_t(24000 + 3), 1, 0xFF, uint8_t(0x80 >> k)});
  // Eight where the sixth clears its byte, and one that the next reads at once.
  for (int k = 0; k < 8; ++k) {
    const bool clear = k == 5;
    runs.push_back({uint16_t(16000 + 80 * k + 3), 1, uint8_t(clear ? 0x00 : 0xFF),
                    uint8_t(clear ? 0x00 : 0x80 >> k)});
  }
  runs.push_back({30409, 1, 0xFE, 0x00});
  runs.push_back({30409, 1, 0xFF, 0x01});  // a steady column: one byte, last
  return runs;
}

TEST_P(VgaRun, LeavesWhatTheAccessesOneByOneLeave) {
  const std::vector<run> all = bar_runs();
  // All of them, and those up to the eight that find their words as they were,
  // which then leave the latches.
  for (const std::vector<run>& runs : {all, std::vector<run>(all.begin(), all.begin() + 24)}) {
    const outcome one_by_one = after(runs, way::one_by_one);
    for (const way how : {way::each_on_its_own, way::all_at_once}) {
      SCOPED_TRACE(testing::Message() << runs.size() << " runs, " << (how == way::all_at_once ? "all at once" : "each on its own"));
      const outcome made = after(runs, how);
      EXPECT_EQ(made.words, one_by_one.words);
      EXPECT_EQ(made.latches, one_by_one.latches);
      if (how == way::each_on_its_own) {
        EXPECT_EQ(made.changed, one_by_one.changed);
      } else {
        EXPECT_EQ(made.changed, std::vector<bool>{true});
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, VgaRun,
    ::testing::Values(registers{"RendererPlanesTwoAndThree", 0x0C, 3, 0x00, 0x00, 0x00, 0xFF},
                      registers{"AllPlanesReadPlaneOne", 0x0F, 1, 0x00, 0x00, 0x00, 0xFF},
                      registers{"BitMask", 0x0C, 3, 0x00, 0x00, 0x00, 0x3C},
                      registers{"RotateAndXor", 0x0F, 2, 0x00, 0x1B, 0x00, 0xFF},
                      registers{"SetReset", 0x0F, 0, 0x00, 0x00, 0x0F, 0xFF},
                      registers{"WriteModeTwo", 0x0F, 0, 0x02, 0x00, 0x00, 0xFF},
                      registers{"ColourCompare", 0x0F, 0, 0x08, 0x00, 0x00, 0xFF}),
    support::named_cases());

}  // namespace
