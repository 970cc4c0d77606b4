// SPDX-License-Identifier: MIT
// The window's bulk forms (runs of writes of one value, runs of read-modify-
// writes, with one byte or one from a table, and many runs at once) leave the planes, the latches and the change
// mark exactly as the single reads and writes one after another do, with the
// registers in every state a path of their own is taken for: the renderer's
// plain one, the graphics driver's write mode 3, and those only the general code
// serves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/api/video.h"
#include "platform/pc/io.h"
#include "platform/pc/machine.h"
#include "platform/pc/vga.h"
#include "support/case_name.h"
#include "support/vga_registers.h"

namespace {

namespace vga = pc::vga;

using registers = support::vga_registers;

const registers states[] = {
    // map, read, mode, rotate, enable, bit mask, set/reset, colour compare
    {"RendererPlanes2And3", 0x0C, 3, 0x00, 0x00, 0x00, 0xFF, 0x05, 0x0A},
    {"AllPlanesReadPlane1", 0x0F, 1, 0x00, 0x00, 0x00, 0xFF, 0x05, 0x0A},
    {"BitMask", 0x0C, 3, 0x00, 0x00, 0x00, 0x3C, 0x05, 0x0A},
    {"RotateAndXor", 0x0F, 2, 0x00, 0x1B, 0x00, 0xFF, 0x05, 0x0A},
    {"RotateAlone", 0x0F, 0, 0x00, 0x03, 0x00, 0x5A, 0x05, 0x0A},
    {"SetReset", 0x0F, 0, 0x00, 0x00, 0x0F, 0xFF, 0x05, 0x0A},
    {"SetResetInTwoPlanesAnd", 0x0B, 0, 0x00, 0x08, 0x06, 0xF0, 0x0A, 0x0A},
    {"WriteMode1", 0x0F, 0, 0x01, 0x00, 0x00, 0xFF, 0x05, 0x0A},
    {"WriteMode2", 0x0F, 0, 0x02, 0x00, 0x00, 0xFF, 0x05, 0x0A},
    {"WriteMode2OrBitMask", 0x07, 0, 0x02, 0x10, 0x00, 0x81, 0x05, 0x0A},
    {"WriteMode3AsTheGraphicsDriverDraws", 0x0F, 0, 0x03, 0x00, 0x00, 0xFF, 0x0E, 0x0A},
    {"WriteMode3TwoPlanesBitMask", 0x05, 2, 0x03, 0x00, 0x00, 0x3C, 0x0B, 0x0A},
    {"WriteMode3RotatedXor", 0x0F, 0, 0x03, 0x1A, 0x00, 0xFF, 0x09, 0x0A},
    {"ColourCompare", 0x0F, 0, 0x08, 0x00, 0x00, 0xFF, 0x05, 0x0A},
    {"ColourCompareWriteMode3", 0x0F, 0, 0x0B, 0x00, 0x00, 0xFF, 0x03, 0x0A},
    {"NoPlanes", 0x00, 0, 0x00, 0x00, 0x00, 0xFF, 0x05, 0x0A},
};

// One bulk access: a fill (count writes of `set`), a modify ((byte & keep) | set),
// or a modify with a byte of its own for each ((byte & keep) | table[i], the
// table made from `set`).
enum class form { fill, modify, modify_each };

struct access {
  const char* what;
  form how;
  uint16_t offset;
  int count;
  uint16_t stride;
  uint8_t keep, set;
};

const access accesses[] = {
    {"a span of a row", form::fill, 8000 + 3, 70, 1, 0x00, 0xA5},
    {"a whole screen's rows", form::fill, 0, 38400, 1, 0x00, 0xFF},
    {"down a column", form::fill, 16000 + 9, 100, 80, 0x00, 0x3C},
    {"past the end of the segment", form::fill, 65500, 100, 1, 0x00, 0x81},
    {"down a column past the end", form::fill, 65400, 30, 80, 0x00, 0x18},
    {"more than the segment, over itself", form::fill, 100, 70000, 1, 0x00, 0x42},
    {"no byte", form::fill, 500, 0, 1, 0x00, 0xFF},
    {"a negative count", form::fill, 500, -3, 1, 0x00, 0xFF},
    {"pixels painted along a row", form::modify, 8000 + 3, 70, 1, 0x00, 0xA5},
    {"pixels painted down a column", form::modify, 16000 + 9, 100, 80, 0x00, 0x0F},
    {"all pixels painted", form::modify, 16000 + 9, 100, 80, 0x00, 0xFF},
    {"no pixel painted", form::modify, 16000 + 9, 100, 80, 0x00, 0x00},
    {"painted past the end", form::modify, 65500, 60, 1, 0x00, 0x81},
    {"painted over itself", form::modify, 100, 70000, 1, 0x00, 0x42},
    {"a bar top moving down", form::modify, 8000 + 9, 100, 80, 0xBF, 0x00},
    {"a bar top moving up", form::modify, 8000 + 9, 100, 80, 0xFF, 0x40},
    {"bits kept and set", form::modify, 40000, 20, 80, 0x0F, 0xA0},
    {"kept and set past the end", form::modify, 65500, 3, 80, 0xF0, 0x05},
    {"kept and set over itself", form::modify, 100, 70000, 1, 0x7E, 0x81},
    {"the last byte", form::modify, 65535, 1, 80, 0x0F, 0xA0},
    {"nothing modified", form::modify, 1234, 0, 80, 0x00, 0xFF},
    {"a negative count modified", form::modify, 1234, -2, 80, 0x00, 0xFF},
    {"glyph rows down a column", form::modify_each, 8000 + 17, 8, 80, 0x00, 0x3C},
    {"a table along a row", form::modify_each, 8000 + 3, 70, 1, 0x00, 0xA5},
    {"a table, bits kept", form::modify_each, 16000 + 9, 100, 80, 0x0F, 0x11},
    {"a table past the end", form::modify_each, 65500, 60, 1, 0x00, 0x81},
    {"a table over itself", form::modify_each, 100, 70000, 1, 0x00, 0x42},
    {"a table, kept over itself", form::modify_each, 100, 70000, 1, 0x7E, 0x42},
    {"no byte of a table", form::modify_each, 1234, 0, 80, 0x00, 0xFF},
};

// Runs as a pass of bars has them: the words the start leaves, and the first
// ones written again, so that the runs that change nothing are found too.
struct run {
  uint16_t offset;
  int16_t count;
  uint8_t keep, set;
};
constexpr uint16_t bar_stride = 80;

std::vector<run> bar_runs() {
  std::vector<run> runs = {
      {65500, 3, 0xF0, 0x05},       // past the end of the segment, in 16 bits
      {1234, 0, 0x00, 0xFF},        // nothing
      {1234, -2, 0x00, 0xFF},
      {8000 + 9, 100, 0xBF, 0x00},  // a bar top moving down: its pixel cleared
      {8000 + 9, 100, 0xFF, 0x40},  // and up again: set
      {65535, 1, 0x0F, 0xA0},       // the last byte
      {40000, 20, 0x0F, 0xA0},      // long, with bits both kept and set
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

// The accesses one by one, as a program's loop makes them.
void fill_one_by_one(uint16_t offset, int count, uint16_t stride, uint8_t value) {
  for (int i = 0; i < count; ++i, offset = uint16_t(offset + stride)) video::video_write(offset, value);
}

void modify_one_by_one(uint16_t offset, int count, uint16_t stride, uint8_t keep, uint8_t set) {
  for (int i = 0; i < count; ++i, offset = uint16_t(offset + stride))
    video::video_write(offset, uint8_t((video::video_read(offset) & keep) | set));
}

void modify_each_one_by_one(uint16_t offset, int count, uint16_t stride, uint8_t keep,
                            const uint8_t* table) {
  for (int i = 0; i < count; ++i, offset = uint16_t(offset + stride))
    video::video_write(offset, uint8_t((video::video_read(offset) & keep) | table[i]));
}

// A table of bytes from a seed: every bit pattern turns up in a long one.
std::vector<uint8_t> table_of(uint8_t seed, int count) {
  std::vector<uint8_t> table(size_t(std::max(count, 0)));
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(seed * (i + 1) + i * i / 3);
  return table;
}

void modify_runs(const std::vector<run>& runs) {
  std::vector<uint16_t> offsets;
  std::vector<int16_t> counts;
  std::vector<uint8_t> keeps, sets;
  for (const run& r : runs) {
    offsets.push_back(r.offset);
    counts.push_back(r.count);
    keeps.push_back(r.keep);
    sets.push_back(r.set);
  }
  video::video_modify_runs({offsets.data(), counts.data(), keeps.data(), sets.data(), int(runs.size())},
                           bar_stride);
}

// The planes and latches after some accesses, and whether each step of them
// changed the screen as generation() sees it.
struct outcome {
  std::vector<uint32_t> words;
  uint32_t latches;
  std::vector<bool> changed;
};

class VgaRun : public ::testing::TestWithParam<registers> {
 protected:
  void SetUp() override {
    pc::machine::power_on();
    vga::set_mode(0x12);
    std::mt19937 random(5);
    start.resize(vga::plane_size);
    for (uint32_t& word : start) word = random();
  }

  // From the same start each time: the words, the registers of the case, and
  // latches that no access of the case has loaded.
  template <class Steps>
  outcome after(Steps steps) {
    std::memcpy(vga::detail::memory, start.data(), start.size() * sizeof(uint32_t));
    support::load(GetParam());
    vga::detail::latches = 0x12345678;
    uint64_t generation = vga::generation();
    std::vector<bool> changed;
    steps([&] {
      const uint64_t now = vga::generation();
      changed.push_back(now != generation);
      generation = now;
    });
    return {std::vector<uint32_t>(vga::detail::memory, vga::detail::memory + vga::plane_size),
            vga::detail::latches, changed};
  }

  std::vector<uint32_t> start;
};

void expect_same(const outcome& made, const outcome& one_by_one) {
  EXPECT_EQ(made.words, one_by_one.words);
  EXPECT_EQ(made.latches, one_by_one.latches);
  EXPECT_EQ(made.changed, one_by_one.changed);
}

TEST_P(VgaRun, EachBulkAccessLeavesWhatTheAccessesOneByOneLeave) {
  for (const access& a : accesses) {
    SCOPED_TRACE(a.what);
    const std::vector<uint8_t> table = table_of(a.set, a.count);
    const outcome bulk = after([&](auto note) {
      switch (a.how) {
        case form::fill: video::video_fill(a.offset, a.count, a.stride, a.set); break;
        case form::modify: video::video_modify(a.offset, a.count, a.stride, a.keep, a.set); break;
        case form::modify_each:
          video::video_modify_each(a.offset, a.count, a.stride, a.keep, table.data());
          break;
      }
      note();
    });
    const outcome one_by_one = after([&](auto note) {
      switch (a.how) {
        case form::fill: fill_one_by_one(a.offset, a.count, a.stride, a.set); break;
        case form::modify: modify_one_by_one(a.offset, a.count, a.stride, a.keep, a.set); break;
        case form::modify_each:
          modify_each_one_by_one(a.offset, a.count, a.stride, a.keep, table.data());
          break;
      }
      note();
    });
    expect_same(bulk, one_by_one);
  }
}

TEST_P(VgaRun, RunsAtOnceLeaveWhatTheAccessesOneByOneLeave) {
  const std::vector<run> all = bar_runs();
  // All of them, and those up to the eight that find their words as they were,
  // which then leave the latches.
  for (const std::vector<run>& runs : {all, std::vector<run>(all.begin(), all.begin() + 24)}) {
    SCOPED_TRACE(testing::Message() << runs.size() << " runs");
    const outcome one_by_one = after([&](auto note) {
      for (const run& r : runs) {
        modify_one_by_one(r.offset, r.count, bar_stride, r.keep, r.set);
        note();
      }
    });
    const outcome each_on_its_own = after([&](auto note) {
      for (const run& r : runs) {
        modify_runs({r});
        note();
      }
    });
    expect_same(each_on_its_own, one_by_one);
    const outcome all_at_once = after([&](auto note) {
      modify_runs(runs);
      note();
    });
    EXPECT_EQ(all_at_once.words, one_by_one.words);
    EXPECT_EQ(all_at_once.latches, one_by_one.latches);
    EXPECT_EQ(all_at_once.changed, std::vector<bool>{true});
  }
}

INSTANTIATE_TEST_SUITE_P(Registers, VgaRun, ::testing::ValuesIn(states), support::named_cases{});

}  // namespace
