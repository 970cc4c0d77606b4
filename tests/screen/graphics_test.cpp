// SPDX-License-Identifier: MIT
#include "screen/graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "platform/pc/io.h"
#include "platform/pc/vga.h"
#include "support/analyser.h"
#include "support/case_name.h"
#include "support/vga_registers.h"

namespace {

namespace vga = pc::vga;
using namespace graphics;

constexpr int W = vga::width;
constexpr int H = vga::height;

// What the screen should hold: one colour per pixel, compared whole with the planes.
struct screen_model {
  std::vector<uint8_t> colour = std::vector<uint8_t>(W * H, 0);

  void set(int x, int y, uint8_t c) {
    if (x >= 0 && x < W && y >= 0 && y < H) colour[y * W + x] = c;
  }
  void fill(int left, int top, int right, int bottom, uint8_t c) {
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) set(x, y, c);
  }
};

// Every pixel that differs, the first few named, so that a misplaced shape shows
// where it went.
::testing::AssertionResult screen_is(const screen_model& model) {
  int differences = 0;
  std::string where;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint8_t got = vga::pixel(x, y), want = model.colour[y * W + x];
      if (got == want) continue;
      if (++differences <= 8)
        where += " (" + std::to_string(x) + "," + std::to_string(y) + "): " + std::to_string(got) +
                 " not " + std::to_string(want);
    }
  if (differences == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences << " pixels differ:" << where;
}

bool glyph_pixel(char ch, int column, int row) {
  return (font[uint8_t(ch)][row] << column) & 0x80;
}

// Text as it should appear with its box's top-left corner at (left, top).
// Vertical: each glyph turned a quarter anticlockwise, so the pixel of column c,
// row r lands at column r, row 7 - c of its cell, and the first character takes
// the bottom cell.
void model_text(screen_model* model, int left, int top, const char* text, bool vertical, uint8_t c,
                int size = 1) {
  const int n = int(std::strlen(text)), cell = 8 * size;
  for (int i = 0; i < n; ++i) {
    const int cell_left = vertical ? left : left + i * cell;
    const int cell_top = vertical ? top + (n - 1 - i) * cell : top;
    for (int r = 0; r < 8; ++r)
      for (int col = 0; col < 8; ++col) {
        if (!glyph_pixel(text[i], col, r)) continue;
        const int x = vertical ? r : col, y = vertical ? 7 - col : r;
        model->fill(cell_left + x * size, cell_top + y * size, cell_left + x * size + size - 1,
                    cell_top + y * size + size - 1, c);
      }
  }
}

class Graphics : public analyser::PoweredOn {
 protected:
  void SetUp() override {
    PoweredOn::SetUp();
    int driver = VGA, mode = VGAHI;
    registerbgidriver();
    initgraph(&driver, &mode, "");
  }

  screen_model model;
};

// ---- Opening and closing ----------------------------------------------------

TEST_F(Graphics, InitgraphClearsTheScreenLoadsTheColoursAndResetsTheState) {
  setcolor(3);
  setfillstyle(SOLID_FILL, 4);
  settextstyle(DEFAULT_FONT, VERT_DIR, 1);
  settextjustify(RIGHT_TEXT, BOTTOM_TEXT);
  moveto(100, 100);
  bar(0, 0, 639, 479);
  setrgbpalette(63, 1, 2, 3);
  setrgbpalette(20, 4, 5, 6);

  int driver = VGA, mode = VGAHI;
  initgraph(&driver, &mode, "");

  EXPECT_TRUE(graphics_open());
  EXPECT_EQ(vga::mode(), 0x12);
  EXPECT_TRUE(screen_is(model));

  const uint8_t standard[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                   {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                   {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                   {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int c = 0; c < 16; ++c) {
    uint8_t r = 0, g = 0, b = 0;
    vga::get_dac(vga::attribute_palette[c], &r, &g, &b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{standard[c][0], standard[c][1], standard[c][2]}))
        << "colour " << c;
  }

  // The defaults: white lines and fill, horizontal left/top text at (0, 0).
  EXPECT_EQ(getcolor(), 15);
  EXPECT_EQ(getx(), 0);
  EXPECT_EQ(gety(), 0);
  bar(10, 10, 11, 11);
  outtext("A");
  model.fill(10, 10, 11, 11, 15);
  model_text(&model, 0, 0, "A", false, 15);
  EXPECT_TRUE(screen_is(model));
  EXPECT_EQ(getx(), 8);
}

TEST_F(Graphics, ClosegraphReturnsToTextMode) {
  closegraph();
  EXPECT_FALSE(graphics_open());
  EXPECT_EQ(vga::mode(), 0x03);
  closegraph();  // a second close sets no mode
  EXPECT_EQ(vga::mode(), 0x03);
  EXPECT_EQ(registerbgidriver(), VGA);
}

// ---- Bars, rectangles, lines --------------------------------------------------

struct box {
  int left, top, right, bottom;
};
void PrintTo(const box& b, std::ostream* os) {
  *os << "(" << b.left << ", " << b.top << ") to (" << b.right << ", " << b.bottom << ")";
}

const box boxes[] = {
    {10, 20, 30, 40},     // edges inside bytes
    {8, 0, 15, 0},        // one whole byte, one row
    {9, 5, 12, 9},        // inside one byte
    {0, 0, 639, 479},     // the whole screen
    {62, 98, 578, 382},   // the frame
    {30, 40, 10, 20},     // corners given the other way round
    {5, 7, 5, 7},         // one pixel
    {-5, -7, 3, 2},       // clipped at the top-left
    {630, 470, 700, 900}, // clipped at the bottom-right
    {-50, 100, 1000, 101},
    {640, 0, 700, 10},    // wholly off the screen
    {0, -10, 10, -1},
};

class Shapes : public Graphics, public ::testing::WithParamInterface<box> {};

TEST_P(Shapes, BarFillsBothCornersAndClips) {
  const box b = GetParam();
  setfillstyle(SOLID_FILL, 9);
  bar(b.left, b.top, b.right, b.bottom);
  model.fill(std::min(b.left, b.right), std::min(b.top, b.bottom), std::max(b.left, b.right),
             std::max(b.top, b.bottom), 9);
  EXPECT_TRUE(screen_is(model));

  // The eraser of every region: solid fill in colour 0 over what was drawn.
  setfillstyle(SOLID_FILL, 0);
  bar(b.left, b.top, b.right, b.bottom);
  EXPECT_TRUE(screen_is(screen_model{}));
}

TEST_P(Shapes, RectangleOutlinesThroughBothCorners) {
  const box b = GetParam();
  setcolor(13);
  rectangle(b.left, b.top, b.right, b.bottom);
  const int l = std::min(b.left, b.right), r = std::max(b.left, b.right);
  const int t = std::min(b.top, b.bottom), bo = std::max(b.top, b.bottom);
  model.fill(l, t, r, t, 13);
  model.fill(l, bo, r, bo, 13);
  model.fill(l, t, l, bo, 13);
  model.fill(r, t, r, bo, 13);
  EXPECT_TRUE(screen_is(model));
}

INSTANTIATE_TEST_SUITE_P(Boxes, Shapes, ::testing::ValuesIn(boxes), support::printed_cases{});

TEST_F(Graphics, BarLeavesTheRestOfItsBytesAlone) {
  setfillstyle(SOLID_FILL, 15);
  bar(0, 0, 639, 479);
  setfillstyle(SOLID_FILL, 0);
  bar(3, 10, 20, 12);  // shares bytes 0 and 2 with pixels on either side
  model.fill(0, 0, 639, 479, 15);
  model.fill(3, 10, 20, 12, 0);
  EXPECT_TRUE(screen_is(model));

  setfillstyle(EMPTY_FILL, 7);
  bar(100, 100, 110, 110);
  model.fill(100, 100, 110, 110, 0);
  EXPECT_TRUE(screen_is(model));
}

struct segment {
  int x1, y1, x2, y2;
};
void PrintTo(const segment& s, std::ostream* os) {
  *os << "(" << s.x1 << ", " << s.y1 << ") to (" << s.x2 << ", " << s.y2 << ")";
}

class Lines : public Graphics, public ::testing::WithParamInterface<segment> {};

// Bresenham's line: both ends drawn, one pixel per step along the longer axis,
// each step moving at most one pixel across it.
TEST_P(Lines, DrawBothEndPixelsAndOnePixelPerStep) {
  const segment s = GetParam();
  setcolor(12);
  line(s.x1, s.y1, s.x2, s.y2);

  EXPECT_EQ(getpixel(s.x1, s.y1), 12);
  EXPECT_EQ(getpixel(s.x2, s.y2), 12);
  const bool x_major = std::abs(s.x2 - s.x1) >= std::abs(s.y2 - s.y1);
  const int from = x_major ? std::min(s.x1, s.x2) : std::min(s.y1, s.y2);
  const int to = x_major ? std::max(s.x1, s.x2) : std::max(s.y1, s.y2);
  int lit = 0, previous = -1;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) lit += getpixel(x, y) != 0;
  EXPECT_EQ(lit, to - from + 1);
  for (int step = from; step <= to; ++step) {
    int across = -1, count = 0;
    for (int k = 0; k < (x_major ? H : W); ++k)
      if (getpixel(x_major ? step : k, x_major ? k : step)) {
        across = k;
        ++count;
      }
    ASSERT_EQ(count, 1) << "at step " << step;
    if (previous >= 0) {
      EXPECT_LE(std::abs(across - previous), 1) << "at step " << step;
    }
    previous = across;
  }
}

INSTANTIATE_TEST_SUITE_P(Segments, Lines,
                         ::testing::Values(segment{10, 10, 10, 10}, segment{64, 383, 64, 386},
                                           segment{61, 100, 58, 100}, segment{0, 0, 639, 479},
                                           segment{639, 0, 0, 479}, segment{100, 100, 107, 300},
                                           segment{300, 200, 100, 190}, segment{5, 5, 9, 7}),
                         support::printed_cases{});

TEST_F(Graphics, LinesClipAtTheScreenEdges) {
  setcolor(14);
  line(-10, -10, 10, 10);
  line(630, 5, 650, 5);
  line(-100000, 400, 100000, 400);
  for (int i = 0; i <= 10; ++i) model.set(i, i, 14);
  model.fill(630, 5, 639, 5, 14);
  model.fill(0, 400, 639, 400, 14);
  EXPECT_TRUE(screen_is(model));
}

TEST_F(Graphics, RelativeLinesMoveTheCurrentPositionToTheirEnd) {
  // A frequency tick: moveto, linerel(0, 3), moverel(0, 3).
  setcolor(61);
  moveto(80, 383);
  linerel(0, 3);
  EXPECT_EQ(getx(), 80);
  EXPECT_EQ(gety(), 386);
  moverel(0, 3);
  EXPECT_EQ(gety(), 389);
  lineto(90, 389);
  EXPECT_EQ(getx(), 90);
  model.fill(80, 383, 80, 386, 13);
  model.fill(80, 389, 90, 389, 13);
  EXPECT_TRUE(screen_is(model));
}

// ---- Colours ------------------------------------------------------------------

TEST_F(Graphics, OnlyTheLowFourBitsOfAColourNumberReachThePixels) {
  const struct {
    int number, colour;
  } cases[] = {{0, 0}, {56, 8}, {59, 11}, {60, 12}, {61, 13}, {62, 14}, {63, 15}, {0x1F, 15}, {5, 5}};
  for (const auto& c : cases) {
    setcolor(c.number);
    line(0, 0, 20, 0);
    setfillstyle(SOLID_FILL, c.number);
    bar(0, 2, 20, 3);
    putpixel(0, 5, c.number);
    EXPECT_EQ(getpixel(10, 0), c.colour) << "line in " << c.number;
    EXPECT_EQ(getpixel(10, 3), c.colour) << "bar in " << c.number;
    EXPECT_EQ(getpixel(0, 5), c.colour) << "pixel in " << c.number;
  }
  // The colour the program names by DAC register 56 is the one whose attribute
  // entry is that very register.
  EXPECT_EQ(vga::attribute_palette[8], 56);
}

TEST_F(Graphics, APixelsColourHasBitKInPlaneK) {
  putpixel(13, 2, 5);  // planes 0 and 2
  const int offset = 2 * 80 + 1;
  const uint8_t bit = 0x80 >> 5;
  EXPECT_EQ(vga::plane_byte(0, offset), bit);
  EXPECT_EQ(vga::plane_byte(1, offset), 0);
  EXPECT_EQ(vga::plane_byte(2, offset), bit);
  EXPECT_EQ(vga::plane_byte(3, offset), 0);
  putpixel(13, 2, 10);  // the other two
  EXPECT_EQ(vga::plane_byte(0, offset), 0);
  EXPECT_EQ(vga::plane_byte(1, offset), bit);
  EXPECT_EQ(vga::plane_byte(3, offset), bit);
}

TEST_F(Graphics, SetrgbpaletteProgramsTheDacThroughItsPorts) {
  setfillstyle(SOLID_FILL, 60);
  bar(0, 0, 0, 0);

  pc::io::trace_start();
  setrgbpalette(60, 10, 20, 63);
  pc::io::trace_stop();
  const std::vector<pc::io::access> expected = {
      {0x3C8, 60, true}, {0x3C9, 10, true}, {0x3C9, 20, true}, {0x3C9, 63, true}};
  EXPECT_EQ(pc::io::trace(), expected);

  uint8_t r = 0, g = 0, b = 0;
  vga::get_dac(60, &r, &g, &b);
  EXPECT_EQ(r, 10);
  EXPECT_EQ(g, 20);
  EXPECT_EQ(b, 63);

  // Already drawn, and now shown in the new colour.
  std::vector<uint32_t> rgb(W * H);
  vga::to_rgb(rgb.data());
  EXPECT_EQ(rgb[0], 0x2851FFu);
}

// ---- The adapter's registers ---------------------------------------------------

// The driver programs every register it draws with, whatever another part of the
// program (the renderer) or anything else left in them, and leaves those that a
// plain write takes as the BIOS does.
using register_state = support::vga_registers;

const register_state found_states[] = {
    // map, read, mode, rotate, enable, bit mask, set/reset
    {"AsTheBiosLeavesThem", 0x0F, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00},
    {"AsTheBarsLeaveThem", 0x0F, 0x03, 0x00, 0x00, 0x00, 0xFF, 0x00},
    {"TheBarsHalfway", 0x0C, 0x03, 0x00, 0x00, 0x00, 0xFF, 0x00},
    {"SetResetAndRotation", 0x0F, 0x02, 0x00, 0x05, 0x0F, 0xFF, 0x0A},
    {"WriteMode2XorNoBits", 0x03, 0x01, 0x02, 0x18, 0x00, 0x00, 0x07},
    {"WriteMode1ColourCompare", 0x00, 0x03, 0x09, 0x08, 0x0F, 0x5A, 0x0F},
};

uint8_t graphics_register(uint8_t index) {
  pc::io::out(0x3CE, index);
  return pc::io::in(0x3CF);
}

class FoundRegisters : public Graphics, public ::testing::WithParamInterface<register_state> {};

TEST_P(FoundRegisters, EveryOperationDrawsTheSameAndLeavesTheBiosState) {
  // Over a background of every colour, so that a pixel drawn from the wrong
  // latches or planes shows.
  for (int c = 0; c < 16; ++c) {
    setfillstyle(SOLID_FILL, c);
    bar(c * 40, 0, c * 40 + 39, 479);
    model.fill(c * 40, 0, c * 40 + 39, 479, uint8_t(c));
  }
  const struct {
    const char* what;
    void (*draw)();
    void (*expect)(screen_model*);
  } operations[] = {
      {"bar", [] { setfillstyle(SOLID_FILL, 9); bar(37, 10, 203, 30); },
       [](screen_model* m) { m->fill(37, 10, 203, 30, 9); }},
      {"bar in colour 0", [] { setfillstyle(EMPTY_FILL, 9); bar(0, 35, 639, 36); },
       [](screen_model* m) { m->fill(0, 35, 639, 36, 0); }},
      {"rectangle", [] { setcolor(62); rectangle(3, 40, 300, 60); },
       [](screen_model* m) {
         m->fill(3, 40, 300, 40, 14);
         m->fill(3, 60, 300, 60, 14);
         m->fill(3, 40, 3, 60, 14);
         m->fill(300, 40, 300, 60, 14);
       }},
      {"line", [] { setcolor(5); line(10, 70, 60, 120); },
       [](screen_model* m) {
         for (int i = 0; i <= 50; ++i) m->set(10 + i, 70 + i, 5);
       }},
      {"pixel", [] { putpixel(321, 99, 11); }, [](screen_model* m) { m->set(321, 99, 11); }},
      {"text", [] { setcolor(12); outtextxy(101, 200, "Hz 0123"); },
       [](screen_model* m) { model_text(m, 101, 200, "Hz 0123", false, 12); }},
      {"large text", [] { setcolor(1); settextstyle(DEFAULT_FONT, HORIZ_DIR, 3); outtextxy(203, 300, "dB"); },
       [](screen_model* m) { model_text(m, 203, 300, "dB", false, 1, 3); }},
  };
  for (const auto& op : operations) {
    SCOPED_TRACE(op.what);
    support::load(GetParam());
    op.draw();
    op.expect(&model);
    EXPECT_TRUE(screen_is(model));
    EXPECT_EQ(graphics_register(0x03), 0x00) << "Data Rotate";
    EXPECT_EQ(graphics_register(0x05) & 0x0B, 0x00) << "write mode 0, read mode 0";
    EXPECT_EQ(graphics_register(0x08), 0xFF) << "Bit Mask";
    pc::io::out(0x3C4, 0x02);
    EXPECT_EQ(pc::io::in(0x3C5), 0x0F) << "Map Mask";
  }
  // And a pixel of every colour reads back, plane by plane.
  for (int c = 0; c < 16; ++c) {
    support::load(GetParam());
    EXPECT_EQ(getpixel(c * 40 + 20, 479), c);
    EXPECT_EQ(graphics_register(0x04), 0x00) << "Read Map Select";
  }
}

INSTANTIATE_TEST_SUITE_P(States, FoundRegisters, ::testing::ValuesIn(found_states), support::named_cases{});

// ---- Text ---------------------------------------------------------------------

struct placement {
  const char* name;
  int direction, horizontal, vertical;
  int x, y;
  const char* text;
  int left, top;  // where the box's top-left corner must land
  int size = 1;
};
void PrintTo(const placement& p, std::ostream* os) {
  *os << p.name << ": \"" << p.text << "\" at (" << p.x << ", " << p.y << ")";
}

const placement placements[] = {
    {"HorizontalLeftTop", HORIZ_DIR, LEFT_TEXT, TOP_TEXT, 100, 50, "Ag", 100, 50},
    {"HorizontalCentreTop", HORIZ_DIR, CENTER_TEXT, TOP_TEXT, 100, 50, "Ag", 92, 50},
    {"HorizontalRightTop", HORIZ_DIR, RIGHT_TEXT, TOP_TEXT, 100, 50, "Ag", 84, 50},
    {"HorizontalLeftCentre", HORIZ_DIR, LEFT_TEXT, CENTER_TEXT, 100, 50, "Ag", 100, 46},
    {"HorizontalLeftBottom", HORIZ_DIR, LEFT_TEXT, BOTTOM_TEXT, 100, 50, "Ag", 100, 42},
    {"HorizontalCentreCentre", HORIZ_DIR, CENTER_TEXT, CENTER_TEXT, 100, 50, "Ag!", 88, 46},
    {"HorizontalRightBottom", HORIZ_DIR, RIGHT_TEXT, BOTTOM_TEXT, 100, 50, "Ag", 84, 42},
    // An information line: centred on x = 320 from row 2.
    {"InfoLine", HORIZ_DIR, CENTER_TEXT, TOP_TEXT, 320, 2, "FFT Length: 1024 points", 228, 2},
    // An amplitude label: right/centre at (55, 100), so it ends at column 54.
    {"AmplitudeLabel", HORIZ_DIR, RIGHT_TEXT, CENTER_TEXT, 55, 100, "-10", 31, 96},
    {"VerticalLeftTop", VERT_DIR, LEFT_TEXT, TOP_TEXT, 200, 100, "Ag", 200, 100},
    {"VerticalCentreTop", VERT_DIR, CENTER_TEXT, TOP_TEXT, 200, 100, "Ag", 196, 100},
    {"VerticalRightTop", VERT_DIR, RIGHT_TEXT, TOP_TEXT, 200, 100, "Ag", 192, 100},
    {"VerticalLeftCentre", VERT_DIR, LEFT_TEXT, CENTER_TEXT, 200, 100, "Ag!", 200, 88},
    {"VerticalLeftBottom", VERT_DIR, LEFT_TEXT, BOTTOM_TEXT, 200, 100, "Ag", 200, 84},
    {"VerticalRightBottom", VERT_DIR, RIGHT_TEXT, BOTTOM_TEXT, 200, 100, "Ag", 192, 84},
    // A frequency label: centre/top at (64 + 16i, 389), reading upwards.
    {"FrequencyLabel", VERT_DIR, CENTER_TEXT, TOP_TEXT, 80, 389, "  689.1", 76, 389},
    {"DoubleSize", HORIZ_DIR, CENTER_TEXT, CENTER_TEXT, 100, 50, "Ag", 84, 42, 2},
    // Partly off the screen: nothing may spill into the neighbouring rows.
    {"OffTheLeftEdge", HORIZ_DIR, LEFT_TEXT, TOP_TEXT, -5, 10, "WM", -5, 10},
    {"OffTheRightEdge", HORIZ_DIR, LEFT_TEXT, TOP_TEXT, 635, 10, "WM", 635, 10},
    {"OffTheTop", VERT_DIR, LEFT_TEXT, TOP_TEXT, 3, -9, "WM", 3, -9},
    {"OffTheBottom", HORIZ_DIR, LEFT_TEXT, TOP_TEXT, 300, 475, "WM", 300, 475},
};

class TextPlacement : public Graphics, public ::testing::WithParamInterface<placement> {};

TEST_P(TextPlacement, PutsTheBoxWhereTheJustificationSays) {
  const placement& p = GetParam();
  setcolor(59);
  settextstyle(DEFAULT_FONT, p.direction, p.size);
  settextjustify(p.horizontal, p.vertical);
  outtextxy(p.x, p.y, p.text);
  model_text(&model, p.left, p.top, p.text, p.direction == VERT_DIR, 11, p.size);
  EXPECT_TRUE(screen_is(model));
}

INSTANTIATE_TEST_SUITE_P(Justifications, TextPlacement, ::testing::ValuesIn(placements),
                         support::named_cases{});

TEST_F(Graphics, VerticalTextReadsUpwards) {
  settextstyle(DEFAULT_FONT, VERT_DIR, 1);
  outtextxy(200, 100, "L.");
  // The first character fills the lower cell (rows 108..115). An upright L has its
  // stem in the left columns and its foot in the bottom rows; turned anticlockwise
  // the stem lies along the cell's bottom and the foot up its right side.
  int stem = 0, foot = 0, upper = 0;
  for (int i = 0; i < 8; ++i) {
    stem += getpixel(200 + i, 108 + 6) != 0;
    foot += getpixel(200 + 6, 108 + i) != 0;
  }
  for (int y = 100; y < 108; ++y)
    for (int x = 200; x < 208; ++x) upper += getpixel(x, y) != 0;
  EXPECT_GE(stem, 6);
  EXPECT_GE(foot, 4);
  EXPECT_GT(upper, 0);  // the full stop, above
  EXPECT_LT(upper, 8);
}

TEST_F(Graphics, FrequencyLabelLeavesItsLastDigitClosestToTheAxis) {
  settextjustify(CENTER_TEXT, TOP_TEXT);
  settextstyle(DEFAULT_FONT, VERT_DIR, 1);
  setcolor(59);
  moveto(64, 389);
  outtext("    0.0");
  // The box spans columns 60..67 and rows 389..444; the trailing "0" takes the top
  // cell and the four leading blanks the bottom 32 rows.
  bool top_cell = false, blanks = false, outside = false;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (!getpixel(x, y)) continue;
      if (x < 60 || x > 67 || y < 389 || y > 444) outside = true;
      if (y >= 389 && y <= 396) top_cell = true;
      if (y >= 413) blanks = true;
    }
  EXPECT_TRUE(top_cell);
  EXPECT_FALSE(blanks);
  EXPECT_FALSE(outside);
}

TEST_F(Graphics, TextIsTransparent) {
  setfillstyle(SOLID_FILL, 4);
  bar(0, 0, 100, 20);
  setcolor(62);
  outtextxy(3, 5, "Peak");
  model.fill(0, 0, 100, 20, 4);
  model_text(&model, 3, 5, "Peak", false, 14);
  EXPECT_TRUE(screen_is(model));
}

struct position_case {
  const char* name;
  int direction, horizontal;
  int moved;  // how far outtext("abc") moves the current position right
};
void PrintTo(const position_case& c, std::ostream* os) { *os << c.name; }

class CurrentPosition : public Graphics, public ::testing::WithParamInterface<position_case> {};

TEST_P(CurrentPosition, MovesOnlyForHorizontalLeftJustifiedText) {
  const position_case& c = GetParam();
  settextstyle(DEFAULT_FONT, c.direction, 1);
  for (const int vertical : {TOP_TEXT, CENTER_TEXT, BOTTOM_TEXT}) {
    settextjustify(c.horizontal, vertical);
    moveto(300, 200);
    outtext("abc");
    EXPECT_EQ(getx(), 300 + c.moved);
    EXPECT_EQ(gety(), 200);
    moveto(300, 200);
    outtextxy(10, 10, "abc");
    EXPECT_EQ(getx(), 300);
  }
}

INSTANTIATE_TEST_SUITE_P(Directions, CurrentPosition,
                         ::testing::Values(position_case{"HorizontalLeft", HORIZ_DIR, LEFT_TEXT, 24},
                                           position_case{"HorizontalCentre", HORIZ_DIR, CENTER_TEXT, 0},
                                           position_case{"HorizontalRight", HORIZ_DIR, RIGHT_TEXT, 0},
                                           position_case{"VerticalLeft", VERT_DIR, LEFT_TEXT, 0},
                                           position_case{"VerticalCentre", VERT_DIR, CENTER_TEXT, 0}),
                         support::named_cases{});

TEST_F(Graphics, SuccessiveOuttextCallsJoinUp) {
  moveto(17, 30);
  outtext("Peak ");
  outtext("at");
  model_text(&model, 17, 30, "Peak at", false, 15);
  EXPECT_TRUE(screen_is(model));
  EXPECT_EQ(textwidth("Peak at"), 56);
  EXPECT_EQ(textheight("Peak at"), 8);
}

// ---- The font -------------------------------------------------------------------

// The console font read afresh, to hold the built-in table against: a PSF1 file
// (36h 04h, mode, height) whose Unicode table lists each glyph's characters as
// 16-bit words, FFFEh opening sequences and FFFFh closing the glyph.
struct package_font {
  std::vector<uint8_t> bytes;
  int glyphs = 0;

  bool load(const char* path) {
    const std::string command = std::string("gzip -dc '") + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    uint8_t buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    if (pclose(pipe) != 0 || bytes.size() < 4 || bytes[0] != 0x36 || bytes[1] != 0x04 || bytes[3] != 8)
      return false;
    glyphs = (bytes[2] & 1) ? 512 : 256;
    return true;
  }

  const uint8_t* glyph_of(uint16_t character) const {
    int g = 0;
    bool sequence = false;
    for (size_t i = 4 + size_t(glyphs) * 8; i + 1 < bytes.size() && g < glyphs; i += 2) {
      const uint16_t u = uint16_t(bytes[i] | bytes[i + 1] << 8);
      if (u == 0xFFFF) {
        ++g;
        sequence = false;
      } else if (u == 0xFFFE) {
        sequence = true;
      } else if (u == character && !sequence) {
        return &bytes[4 + size_t(g) * 8];
      }
    }
    return nullptr;
  }
};

TEST(Font, GlyphsAreThoseOfTheConsoleFont) {
  package_font package;
  ASSERT_TRUE(package.load(font_file)) << font_file;
  const struct {
    uint8_t code;
    uint16_t character;
  } cases[] = {{'A', 'A'}, {'g', 'g'}, {'0', '0'}, {'.', '.'}, {'-', '-'}, {'~', '~'},
               {0xB3, 0x2502}, {0xC4, 0x2500}, {0xDB, 0x2588}, {0xE9, 0x0398}, {0x82, 0x00E9}};
  for (const auto& c : cases) {
    const uint8_t* expected = package.glyph_of(c.character);
    ASSERT_NE(expected, nullptr) << "U+" << std::hex << c.character;
    EXPECT_EQ(std::vector<uint8_t>(font[c.code], font[c.code] + 8), std::vector<uint8_t>(expected, expected + 8))
        << "code " << int(c.code);
  }
  EXPECT_EQ(std::vector<uint8_t>(font[0], font[0] + 8), std::vector<uint8_t>(8, 0));
  EXPECT_EQ(std::vector<uint8_t>(font[0x20], font[0x20] + 8), std::vector<uint8_t>(8, 0));
}

}  // namespace
