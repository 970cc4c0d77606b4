// A read-modify-write run down a column leaves the planes, the latches and the
// change mark exactly as the reads and writes one by one do, on the renderer's
// plain path and on every path that takes the general code.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/pc/io.h"
#include "platform/pc/machine.h"
#include "platform/pc/vga.h"

namespace {

namespace vga = pc::vga;

struct registers {
  const char* name;
  uint8_t map_mask, read_map, mode, rotate, enable_set_reset, bit_mask;
};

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
  int count;
  uint16_t stride;
  uint8_t keep, set;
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

  // The words and latches after the runs, made one way or the other.
  struct outcome {
    std::vector<uint32_t> words;
    uint32_t latches;
    std::vector<bool> changed;  // by each run
  };
  outcome after(const std::vector<run>& runs, bool at_once) {
    std::memcpy(vga::words(), start.data(), start.size() * sizeof(uint32_t));
    set_registers(GetParam());
    vga::detail::latches = 0x12345678;
    uint64_t generation = vga::generation();
    std::vector<bool> changed;
    for (const run& r : runs) {
      if (at_once) {
        vga::read_modify_write_run(r.offset, r.count, r.stride, r.keep, r.set);
      } else {
        uint16_t offset = r.offset;
        for (int i = 0; i < r.count; ++i, offset = uint16_t(offset + r.stride))
          vga::write(offset, uint8_t((vga::read(offset) & r.keep) | r.set));
      }
      changed.push_back(vga::generation() != generation);
      generation = vga::generation();
    }
    const uint32_t latches = vga::detail::latches;
    return {std::vector<uint32_t>(vga::words(), vga::words() + vga::plane_size), latches, changed};
  }

  std::vector<uint32_t> start;
};

TEST_P(VgaRun, LeavesWhatTheAccessesOneByOneLeave) {
  const std::vector<run> runs = {
      {65500, 3, 80, 0xF0, 0x05},        // past the end of the segment, in 16 bits
      {1234, 0, 80, 0x00, 0xFF},         // nothing
      {8000 + 9, 100, 80, 0xBF, 0x00},   // a bar top moving down: its pixel cleared
      {8000 + 9, 100, 80, 0xFF, 0x40},   // and up again: set
      {30409, 1, 80, 0xFF, 0x01},        // a steady column: one byte, last
  };
  const outcome one_by_one = after(runs, false);
  const outcome at_once = after(runs, true);
  EXPECT_EQ(at_once.words, one_by_one.words);
  EXPECT_EQ(at_once.latches, one_by_one.latches);
  EXPECT_EQ(at_once.changed, one_by_one.changed);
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
    [](const ::testing::TestParamInfo<registers>& info) { return std::string(info.param.name); });

}  // namespace
