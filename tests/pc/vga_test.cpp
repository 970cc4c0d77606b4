// SPDX-License-Identifier: MIT
#include "platform/pc/vga.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/pc/io.h"
#include "platform/pc/machine.h"
#include "support/analyser.h"
#include "support/case_name.h"

namespace {

using pc::io::in;
using pc::io::out;
namespace vga = pc::vga;

using planes4 = std::array<uint8_t, 4>;

// Selects a graphics controller register at 3CEh, then writes it at 3CFh. The index stays selected
// afterwards, so a test that wants to read back another register must select that one first.
void gc(uint8_t index, uint8_t value) {
  out(0x3CE, index);
  out(0x3CF, value);
}

// Sequencer register 2 chooses which planes a write reaches, bit k for plane k. Index 2 stays
// selected, so a later read of 3C5h returns this mask.
void map_mask(uint8_t value) {
  out(0x3C4, 0x02);
  out(0x3C5, value);
}

// Each test starts from a fresh mode 12h, with cleared planes and the BIOS register values, so a
// test programs only the registers it is about.
class Vga : public analyser::PoweredOn {
 protected:
  void SetUp() override {
    PoweredOn::SetUp();
    vga::set_mode(0x12);
  }

  // Stores straight into the planes, past the map mask, bit mask and write mode. It leaves the
  // latches alone too: a test that needs them loaded calls vga::read afterwards.
  static void fill(uint16_t offset, planes4 bytes) {
    for (int k = 0; k < 4; ++k) vga::plane_byte(k, offset) = bytes[k];
  }
  static planes4 at(uint16_t offset) {
    planes4 bytes{};
    for (int k = 0; k < 4; ++k) bytes[k] = vga::plane_byte(k, offset);
    return bytes;
  }

  // What the renderer programs before its bar writes.
  static void begin_column_drawing() {
    // With set/reset disabled, rotation 0 and the replace function, the byte written reaches the
    // planes unaltered.
    gc(0x01, 0x00);
    gc(0x03, 0x00);
    gc(0x04, 0x03);
    out(0x3CE, 0x05);
    const uint8_t graphics_mode = in(0x3CF);
    // Keeps bits 4 to 6 and clears the write mode (bits 0 and 1) and the read mode (bit 3). For
    // example 4Bh & 70h = 40h.
    out(0x3CF, graphics_mode & 0x70);
    gc(0x08, 0xFF);
    // Planes 2 and 3 together make colour 4 + 8 = 12; planes 0 and 1 are shut off from the writes.
    map_mask(0x0C);
  }
};

TEST_F(Vga, RendererReadModifyWriteTogglesColour12AndLeavesPlanes0And1) {
  // Another user of the adapter left read mode 1 and write mode 3 behind.
  gc(0x05, 0x4B);
  begin_column_drawing();
  // The index has to be selected again, because begin_column_drawing went on to register 8.
  out(0x3CE, 0x05);
  EXPECT_EQ(in(0x3CF), 0x40);

  // Pixel 3 of the byte is colour 0; its neighbours hold colours with planes 0
  // and 1 set, which the bar writes must not disturb.
  const uint16_t offset = 200 * 80 + 70 / 8;
  // The offset is byte 8 of row 200, which holds pixels 64 to 71, so bit 10h is x = 67.
  const uint8_t bit = 0x80 >> 3;
  fill(offset, {0xEF, 0x2F, 0x00, 0x00});
  ASSERT_EQ(vga::pixel(67, 200), 0);

  // Read map select is 3, so this returns plane 3 only. One read serves both planes because the
  // bars keep planes 2 and 3 equal: 00h | 10h goes to each of them.
  const uint8_t v = vga::read(offset);
  vga::write(offset, v | bit);
  EXPECT_EQ(vga::pixel(67, 200), 12);
  EXPECT_EQ(at(offset), (planes4{0xEF, 0x2F, bit, bit}));

  vga::write(offset, vga::read(offset) & uint8_t(~bit));
  EXPECT_EQ(vga::pixel(67, 200), 0);
  EXPECT_EQ(at(offset), (planes4{0xEF, 0x2F, 0x00, 0x00}));

  // end_column_drawing gives the writes back to all four planes.
  map_mask(0x0F);
  vga::write(offset, 0xFF);
  EXPECT_EQ(at(offset), (planes4{0xFF, 0xFF, 0xFF, 0xFF}));
}

// One setting of the write mode 0 pipeline: rotate the value, substitute set/reset in the enabled
// planes, combine with the latches, choose bits by the bit mask, then planes by the map mask.
struct write_case {
  const char* name;
  uint8_t rotate;  // Data Rotate: count and function
  uint8_t enable_set_reset, set_reset;
  uint8_t bit_mask, map_mask;
  uint8_t value;
  planes4 expected;  // the planes held {F0, 0F, FF, 00}, also loaded into the latches
};
// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const write_case& c, std::ostream* os) { *os << c.name; }

class VgaWriteMode0 : public Vga, public ::testing::WithParamInterface<write_case> {};

TEST_P(VgaWriteMode0, AgainstTheLatches) {
  const write_case& c = GetParam();
  const uint16_t offset = 0x1234;
  fill(offset, {0xF0, 0x0F, 0xFF, 0x00});
  // Read only for its side effect: it loads the four latches with the bytes just filled in.
  // Without it the and, or, xor and bit mask cases would combine with whatever was latched before.
  vga::read(offset);
  gc(0x00, c.set_reset);
  gc(0x01, c.enable_set_reset);
  gc(0x03, c.rotate);
  gc(0x08, c.bit_mask);
  map_mask(c.map_mask);
  vga::write(offset, c.value);
  EXPECT_EQ(at(offset), c.expected);
}

// Two cases traced. rotate_then_or: 12h is a count of 2 with OR, 03h rotates right to C0h, and C0h
// | 0Fh = CFh in plane 1. set_reset_xor_masked: set/reset Ah gives plane 1 FFh, FFh ^ 0Fh = F0h,
// and mask 3Ch takes 30h from that and 03h from the latch, making 33h.
INSTANTIATE_TEST_SUITE_P(
    Cases, VgaWriteMode0,
    ::testing::Values(
        write_case{"replace", 0x00, 0x0, 0x0, 0xFF, 0xF, 0x5A, {0x5A, 0x5A, 0x5A, 0x5A}},
        write_case{"rotate_1", 0x01, 0x0, 0x0, 0xFF, 0xF, 0x01, {0x80, 0x80, 0x80, 0x80}},
        write_case{"rotate_4", 0x04, 0x0, 0x0, 0xFF, 0xF, 0xF1, {0x1F, 0x1F, 0x1F, 0x1F}},
        write_case{"set_reset_all", 0x00, 0xF, 0x5, 0xFF, 0xF, 0x3C, {0xFF, 0x00, 0xFF, 0x00}},
        write_case{"set_reset_two", 0x00, 0x3, 0x1, 0xFF, 0xF, 0x3C, {0xFF, 0x00, 0x3C, 0x3C}},
        write_case{"and", 0x08, 0x0, 0x0, 0xFF, 0xF, 0x3C, {0x30, 0x0C, 0x3C, 0x00}},
        write_case{"or", 0x10, 0x0, 0x0, 0xFF, 0xF, 0x3C, {0xFC, 0x3F, 0xFF, 0x3C}},
        write_case{"xor", 0x18, 0x0, 0x0, 0xFF, 0xF, 0x3C, {0xCC, 0x33, 0xC3, 0x3C}},
        write_case{"bit_mask", 0x00, 0x0, 0x0, 0x0F, 0xF, 0x55, {0xF5, 0x05, 0xF5, 0x05}},
        write_case{"bit_mask_0", 0x00, 0x0, 0x0, 0x00, 0xF, 0x55, {0xF0, 0x0F, 0xFF, 0x00}},
        write_case{"map_mask", 0x00, 0x0, 0x0, 0xFF, 0x5, 0x77, {0x77, 0x0F, 0x77, 0x00}},
        write_case{"rotate_then_or", 0x12, 0x0, 0x0, 0xFF, 0xF, 0x03, {0xF0, 0xCF, 0xFF, 0xC0}},
        write_case{"set_reset_xor_masked", 0x18, 0xF, 0xA, 0x3C, 0xF, 0x00,
                   {0xF0, 0x33, 0xFF, 0x3C}}),
    support::named_cases{});

TEST_F(Vga, LatchesComeFromTheLastReadNotTheWrittenAddress) {
  fill(0x0100, {0x12, 0x34, 0x56, 0x78});
  fill(0x0200, {0xAA, 0xAA, 0xAA, 0xAA});
  vga::read(0x0100);
  gc(0x08, 0x00);  // every bit from the latches
  // Neither the FFh nor the AAh already at 0200h may show up, as the bit mask of 0 takes all the
  // bits from the latches.
  vga::write(0x0200, 0xFF);
  EXPECT_EQ(at(0x0200), (planes4{0x12, 0x34, 0x56, 0x78}));

  gc(0x08, 0xFF);
  fill(0x0300, {0, 0, 0, 0});
  gc(0x05, 0x01);  // write mode 1: a screen-to-screen copy
  vga::read(0x0100);
  // Write mode 1 ignores the value. The target was cleared first, so the nonzero result can only
  // come from the latches.
  vga::write(0x0300, 0x00);
  EXPECT_EQ(at(0x0300), (planes4{0x12, 0x34, 0x56, 0x78}));
}

TEST_F(Vga, WriteModes2And3) {
  fill(0x10, {0xFF, 0xFF, 0x00, 0x00});
  vga::read(0x10);
  gc(0x05, 0x02);  // write mode 2: the low nibble is a colour
  gc(0x08, 0x81);
  // Colour 6 means FFh for planes 1 and 2 and 00h for planes 0 and 3, applied at bits 81h only.
  // Plane 0 goes from FFh to 7Eh, plane 2 from 00h to 81h.
  vga::write(0x10, 0x06);
  EXPECT_EQ(at(0x10), (planes4{0x7E, 0xFF, 0x81, 0x00}));

  fill(0x20, {0xFF, 0xFF, 0x00, 0x00});
  vga::read(0x20);
  gc(0x05, 0x03);  // write mode 3: the rotated byte narrows the bit mask, set/reset colours
  gc(0x00, 0x0C);
  gc(0x08, 0x3C);
  // The effective mask is F0h & 3Ch = 30h. Set/reset Ch clears those bits in planes 0 and 1 (FFh
  // becomes CFh) and sets them in planes 2 and 3, although enable set/reset was not programmed.
  vga::write(0x20, 0xF0);
  EXPECT_EQ(at(0x20), (planes4{0xCF, 0xCF, 0x30, 0x30}));
}

TEST_F(Vga, AWordHoldsThePlanesOfItsOffsetLowPlaneFirst) {
  // The adapter and the display read the words; the tests reach single
  // plane bytes. Both views must agree on which byte is which plane.
  const struct {
    int plane;
    uint32_t word;
  } cases[] = {{0, 0x000000A5}, {1, 0x0000A500}, {2, 0x00A50000}, {3, 0xA5000000}};
  for (const auto& c : cases) {
    vga::detail::memory[0x0321] = 0;
    vga::plane_byte(c.plane, 0x0321) = 0xA5;
    EXPECT_EQ(vga::detail::memory[0x0321], c.word) << "plane " << c.plane;
    // Stored again so that the byte view is checked against the right word even if the expectation
    // above failed.
    vga::detail::memory[0x0321] = c.word;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(vga::plane_byte(k, 0x0321), k == c.plane ? 0xA5 : 0x00) << k;
  }
}

TEST_F(Vga, ReadMapSelectChoosesThePlane) {
  fill(0x4000, {0x11, 0x22, 0x44, 0x88});
  for (uint8_t k = 0; k < 4; ++k) {
    gc(0x04, k);
    EXPECT_EQ(vga::read(0x4000), uint8_t(0x11 << k)) << "plane " << int(k);
  }
}

TEST_F(Vga, ReadMode1ComparesColours) {
  // Pixels 0..7 of the byte in colours 5, 7, 13, 15, 0, 4, 1, 5.
  fill(0x50, {0xF3, 0x50, 0xF5, 0x30});
  // Guards the fixture: x = 6 is bit 02h, which is set in F3h alone, hence colour 1.
  ASSERT_EQ(vga::pixel(6, 1), 1);  // offset 50h is the start of row 1
  gc(0x05, 0x08);
  gc(0x02, 0x05);
  // A set bit here means the plane takes part in the comparison; 0Fh compares all four.
  gc(0x07, 0x0F);
  EXPECT_EQ(vga::read(0x50), 0x81);  // exactly colour 5
  // Only planes 0 and 2 count now, and both must be set. Pixels 5 and 6, colours 4 and 1, have one
  // of them each and still fail.
  gc(0x07, 0x05);
  EXPECT_EQ(vga::read(0x50), 0xF1);  // planes 1 and 3 don't care: 5, 7, 13, 15 and the last 5
}

TEST_F(Vga, RegistersReadBackThroughTheDataPorts) {
  gc(0x08, 0x3C);
  out(0x3CE, 0x08);
  EXPECT_EQ(in(0x3CE), 0x08);
  EXPECT_EQ(in(0x3CF), 0x3C);
  map_mask(0x06);
  EXPECT_EQ(in(0x3C5), 0x06);
}

TEST_F(Vga, ModeSetRestoresTheBiosState) {
  fill(0x99, {1, 2, 3, 4});
  // Write mode 3, a bit mask of 0 and a map mask of plane 0 would each spoil the plain write
  // below, so that write shows whether the mode set put all three back.
  gc(0x05, 0x03);
  gc(0x08, 0x00);
  map_mask(0x01);
  vga::set_dac(20, 1, 2, 3);
  vga::set_mode(0x12);
  EXPECT_EQ(at(0x99), (planes4{0, 0, 0, 0}));
  uint8_t r, g, b;
  vga::get_dac(20, &r, &g, &b);
  EXPECT_EQ((std::array{r, g, b}), (std::array<uint8_t, 3>{42, 21, 0}));
  vga::write(0x99, 0xA5);  // write mode 0, bit mask FFh, all planes
  EXPECT_EQ(at(0x99), (planes4{0xA5, 0xA5, 0xA5, 0xA5}));

  // Unlike mode 12h, setting mode 03h leaves the plane bytes as they were.
  vga::set_mode(0x03);
  EXPECT_EQ(vga::mode(), 0x03);
  EXPECT_EQ(at(0x99), (planes4{0xA5, 0xA5, 0xA5, 0xA5}));
}

TEST_F(Vga, DefaultPaletteIsTheSixteenColourSet) {
  const std::array<std::array<uint8_t, 3>, 16> expected{{{0, 0, 0},
                                                         {0, 0, 42},
                                                         {0, 42, 0},
                                                         {0, 42, 42},
                                                         {42, 0, 0},
                                                         {42, 0, 42},
                                                         {42, 21, 0},
                                                         {42, 42, 42},
                                                         {21, 21, 21},
                                                         {21, 21, 63},
                                                         {21, 63, 21},
                                                         {21, 63, 63},
                                                         {63, 21, 21},
                                                         {63, 21, 63},
                                                         {63, 63, 21},
                                                         {63, 63, 63}}};
  for (int c = 0; c < 16; ++c) {
    std::array<uint8_t, 3> rgb{};
    // A colour goes through two tables: the attribute palette gives the DAC register, and that
    // register holds the 6-bit red, green and blue.
    vga::get_dac(vga::attribute_palette[c], &rgb[0], &rgb[1], &rgb[2]);
    EXPECT_EQ(rgb, expected[c]) << "colour " << c;
  }
}

TEST_F(Vga, DacThroughThePortsAutoIncrements) {
  out(0x3C8, 60);
  // Three writes fill one register in the order red, green, blue, then the index moves on from 60
  // to 61. The DAC keeps 6 bits, so FFh is stored as 63.
  for (uint8_t v : {10, 20, 0xFF, 1, 2, 3}) out(0x3C9, v);
  uint8_t r, g, b;
  vga::get_dac(60, &r, &g, &b);
  EXPECT_EQ((std::array{r, g, b}), (std::array<uint8_t, 3>{10, 20, 63}));
  vga::get_dac(61, &r, &g, &b);
  EXPECT_EQ((std::array{r, g, b}), (std::array<uint8_t, 3>{1, 2, 3}));

  // Reading has its own index port, 3C7h, and steps through the registers in the same way.
  out(0x3C7, 60);
  std::vector<uint8_t> read;
  for (int i = 0; i < 6; ++i) read.push_back(in(0x3C9));
  EXPECT_EQ(read, (std::vector<uint8_t>{10, 20, 63, 1, 2, 3}));
}

TEST_F(Vga, ScreenColoursFollowTheDacAndThePixelAddress) {
  // Colour 12 at (13, 2): byte 2 * 80 + 1, bit 80h >> 5.
  vga::plane_byte(2, 161) = 0x04;
  vga::plane_byte(3, 161) = 0x04;
  // The pixel was set through plane_byte, not vga::write, so the change is reported by hand before
  // the screen is converted.
  vga::note_change();
  vga::set_dac(60, 10, 20, 63);
  vga::set_dac(0, 16, 32, 0);
  std::vector<uint32_t> rgb(vga::width * vga::height);
  vga::to_rgb(rgb.data());
  EXPECT_EQ(vga::pixel(13, 2), 12);
  // A 6-bit level v widens to v * 4 + v / 16, so that 63 becomes 255. Colour 12 is shown through
  // DAC register 60.
  EXPECT_EQ(rgb[2 * 640 + 13], 0x2851FFu);  // 10*4, 20*4+1, 63*4+3
  EXPECT_EQ(rgb[2 * 640 + 12], 0x418200u);  // 16*4+1, 32*4+2, 0
  EXPECT_EQ(rgb[2 * 640 + 14], 0x418200u);
  EXPECT_EQ(rgb[3 * 640 + 13], 0x418200u);
}

TEST_F(Vga, GenerationChangesWithPlanesAndDacOnly) {
  uint64_t g = vga::generation();
  vga::read(0);
  out(0x3C7, 0);
  in(0x3C9);
  EXPECT_EQ(vga::generation(), g);

  vga::write(0, 1);
  EXPECT_NE(vga::generation(), g);
  g = vga::generation();
  // Red and green alone are held back until blue arrives, so a half-written colour does not count
  // as a change.
  out(0x3C8, 5);
  out(0x3C9, 1);
  out(0x3C9, 2);
  EXPECT_EQ(vga::generation(), g);  // a register changes only with its blue
  out(0x3C9, 3);
  EXPECT_NE(vga::generation(), g);
  g = vga::generation();
  vga::set_dac(1, 2, 3, 4);
  EXPECT_NE(vga::generation(), g);

  // A write that takes the general path (here a bit mask other than FFh) counts
  // as much as a plain one.
  gc(0x08, 0x7F);
  // Taken after the register write, so that only the plane write can account for the difference.
  g = vga::generation();
  vga::write(0, 0xFF);
  EXPECT_NE(vga::generation(), g);
}

TEST_F(Vga, AnotherThreadSeesAPassOfWritesFromTheNextRegisterWrite) {
  // Reads the generation on a new thread. The join comes before the return, so g is complete by
  // then.
  const auto elsewhere = [] {
    uint64_t g = 0;
    std::thread([&] { g = vga::generation(); }).join();
    return g;
  };
  const uint64_t g = vga::generation();
  // One screen row of writes with no register write among them. The drawing thread would see its
  // own count move at once, as the test above shows; another thread must not yet.
  for (uint16_t offset = 0; offset < 80; ++offset) vga::write(offset, 0xFF);
  EXPECT_EQ(elsewhere(), g) << "the pass is still being drawn";
  // Selecting an index is enough; no data write has to follow.
  out(0x3C4, 0x02);  // the next register write ends it
  EXPECT_NE(elsewhere(), g);
}

}  // namespace
