// SPDX-License-Identifier: MIT
// The graphics driver programs the VGA as a BGI driver for mode 12h does: bit k
// of a pixel's colour lies in plane k, pixel x of row y at byte y * 80 + x / 8 of
// the window at A000h, bit 80h >> (x mod 8). It draws in write mode 3, the colour
// in Set/Reset: a byte written picks the pixels that take the colour, the others
// keep what the read before it loaded into the latches, so a byte of pixels is a
// read and a write and a run of whole bytes one string of writes, with no port
// between them. Every operation clips to the screen, sets the registers it needs
// at its start and leaves them as the BIOS does (write mode 0, no rotation, Bit
// Mask FFh, all four planes) at its end.

#include "screen/graphics.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/api/dos.h"
#include "platform/api/video.h"

namespace graphics {
namespace {

constexpr int max_x = 639;
constexpr int max_y = 479;
constexpr int row_bytes = 80;
constexpr int cell = 8;  // the font's glyphs are 8 x 8

constexpr uint8_t mode_graphics = 0x12;  // 640x480, 16 colours
constexpr uint8_t mode_text = 0x03;      // 80x25 colour text

constexpr uint16_t sequencer_index = 0x3C4;
constexpr uint16_t sequencer_data = 0x3C5;
constexpr uint8_t map_mask = 0x02;  // the planes a write reaches
constexpr uint16_t graphics_index = 0x3CE;
constexpr uint16_t graphics_data = 0x3CF;
constexpr uint8_t set_reset = 0x00;        // the colour of write mode 3
constexpr uint8_t data_rotate = 0x03;      // bits 2..0 rotation, bits 4..3 logical function
constexpr uint8_t read_map_select = 0x04;  // the plane a read returns
constexpr uint8_t graphics_mode = 0x05;    // bits 1..0 write mode, bit 3 read mode
constexpr uint8_t bit_mask = 0x08;         // the pixels a write may change
constexpr uint16_t dac_write_index = 0x3C8;  // DAC register the next data writes go to
constexpr uint16_t dac_data = 0x3C9;         // red, green, blue in turn, then the next register

// The attribute controller's palette as the BIOS sets it for mode 12h, which the
// program never changes: colour 0..15 to DAC register.
constexpr uint8_t attribute_palette[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// The sixteen standard colours (6-bit red, green, blue), for colours 0..15 in the
// DAC registers the attribute palette gives them.
constexpr uint8_t standard_colours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},   // black, blue, green, cyan
    {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},  // red, magenta, brown, light grey
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},  // dark grey, light blue, green, cyan
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},  // light red, magenta, yellow, white
};

struct drawing_state {
  int color = 15;
  int line_style = SOLID_LINE;
  unsigned line_pattern = 0;
  int line_thickness = 1;
  int fill_pattern = SOLID_FILL;
  int fill_color = 15;
  int text_font = DEFAULT_FONT;
  int text_direction = HORIZ_DIR;
  int text_size = 1;
  int justify_horizontal = LEFT_TEXT;
  int justify_vertical = TOP_TEXT;
  int x = 0, y = 0;  // the current position
};

drawing_state state;
bool screen_open = false;

using glyph_table = std::array<std::array<uint8_t, cell>, 256>;

// The glyphs turned 90 degrees anticlockwise for vertical text: the glyph's top
// row becomes the left column and its left column the bottom row, so the text
// reads upwards. Row r of a turned glyph holds column 7 - r of the upright one.
glyph_table turn_anticlockwise() {
  glyph_table turned{};
  for (int code = 0; code < 256; ++code)
    for (int r = 0; r < cell; ++r) {
      uint8_t bits = 0;
      for (int row = 0; row < cell; ++row) bits |= ((font[code][row] >> r) & 1) << (7 - row);
      turned[code][r] = bits;
    }
  return turned;
}

// font is constant-initialised, so it is complete before this runs.
const glyph_table turned_font = turn_anticlockwise();

void set_graphics_register(uint8_t index, uint8_t value) {
  dos::port_out(graphics_index, index);
  dos::port_out(graphics_data, value);
}

// Graphics Mode as an operation found it: its bits 4 to 6 (the shift register,
// odd/even and 256-colour controls of the mode) are kept.
uint8_t found_mode = 0x00;

// The registers an operation draws with, in the colour (0..15) given.
void begin_drawing(int color) {
  set_graphics_register(set_reset, uint8_t(color));
  set_graphics_register(data_rotate, 0x00);  // no rotation, replace
  set_graphics_register(bit_mask, 0xFF);     // the byte written alone picks the pixels
  dos::port_out(graphics_index, graphics_mode);
  found_mode = dos::port_in(graphics_data);
  dos::port_out(graphics_data, uint8_t((found_mode & 0x70) | 0x03));  // write mode 3, read mode 0
  dos::port_out(sequencer_index, map_mask);
  dos::port_out(sequencer_data, 0x0F);  // all four planes
}

// Write mode 0 again, where a write of a byte is the byte. Set/Reset may keep the
// colour: write mode 0 takes it only where Enable Set/Reset asks.
void end_drawing() { set_graphics_register(graphics_mode, uint8_t(found_mode & 0x70)); }

inline uint16_t offset_of(int x, int y) { return uint16_t(y * row_bytes + (x >> 3)); }

// The pixels of mask in the byte at offset take the colour: the read loads the
// latches that write mode 3 keeps the other pixels from.
inline void paint(uint16_t offset, uint8_t mask) {
  video::video_read(offset);
  video::video_write(offset, mask);
}

inline int low_bits(int color) { return color & 0x0F; }

// A filled rectangle, corners in any order, clipped, in the colour being drawn.
// The edge bytes of the rows, where a rectangle shares its bytes with pixels on
// either side, are painted down their columns; the whole bytes between them are
// written with no read, row by row or, for rows the whole screen wide, at once.
void fill(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, max_x);
  bottom = std::min(bottom, max_y);
  if (left > right || top > bottom) return;

  const int rows = bottom - top + 1;
  int first = left >> 3, last = right >> 3;
  uint8_t left_mask = 0xFF >> (left & 7);
  const uint8_t right_mask = uint8_t(0xFF << (7 - (right & 7)));
  if (first == last) {
    left_mask &= right_mask;
    if (left_mask != 0xFF) {
      video::video_modify(offset_of(left, top), rows, row_bytes, 0x00, left_mask);
      return;
    }
  } else {
    if (left_mask != 0xFF) video::video_modify(offset_of(left, top), rows, row_bytes, 0x00, left_mask);
    if (right_mask != 0xFF) video::video_modify(offset_of(right, top), rows, row_bytes, 0x00, right_mask);
  }
  if (left_mask != 0xFF) ++first;
  if (right_mask != 0xFF) --last;
  if (first > last) return;
  const int bytes = last - first + 1;
  if (bytes == row_bytes) {
    video::video_fill(offset_of(0, top), rows * row_bytes, 1, 0xFF);
    return;
  }
  for (int y = top; y <= bottom; ++y) video::video_fill(uint16_t(y * row_bytes + first), bytes, 1, 0xFF);
}

void plot(int x, int y) {
  if (x < 0 || x > max_x || y < 0 || y > max_y) return;
  paint(offset_of(x, y), uint8_t(0x80 >> (x & 7)));
}

// Bresenham from end to end, both end pixels drawn. Rows and columns take the
// fill path.
void draw_line(int x1, int y1, int x2, int y2) {
  if (y1 == y2 || x1 == x2) {
    fill(x1, y1, x2, y2);
    return;
  }
  if (std::max(x1, x2) < 0 || std::min(x1, x2) > max_x || std::max(y1, y2) < 0 || std::min(y1, y2) > max_y)
    return;
  // 64-bit terms: the differences of two ints need 33 bits.
  const int64_t dx = x2 > x1 ? int64_t(x2) - x1 : int64_t(x1) - x2;
  const int64_t dy = y2 > y1 ? int64_t(y1) - y2 : int64_t(y2) - y1;  // negative
  const int sx = x2 > x1 ? 1 : -1, sy = y2 > y1 ? 1 : -1;
  int64_t error = dx + dy;
  for (int x = x1, y = y1;;) {
    plot(x, y);
    if (x == x2 && y == y2) break;
    const int64_t twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
}

// One glyph with its top-left pixel at (left, top), set bits only. Each glyph row
// straddles at most two bytes of its screen row: the glyph is painted as two
// columns of bytes, the rows on the screen, and since the screen is exactly 80
// bytes wide, dropping a column outside it clips to the pixel. A row with no
// pixel in a byte paints none there.
void draw_cell(int left, int top, const uint8_t* rows) {
  const int first = left >> 3;  // floor division: C++20 shifts negative values arithmetically
  const int shift = left & 7;
  const int from = std::max(0, -top), to = std::min(cell - 1, max_y - top);
  if (from > to) return;
  uint8_t columns[2][cell];
  uint8_t any[2] = {0, 0};
  for (int r = from; r <= to; ++r) {
    const unsigned bits = unsigned(rows[r]) << (8 - shift);  // high byte to `first`, low byte to the next
    columns[0][r] = uint8_t(bits >> 8);
    columns[1][r] = uint8_t(bits);
    any[0] |= columns[0][r];
    any[1] |= columns[1][r];
  }
  for (int c = 0; c < 2; ++c)
    if (first + c >= 0 && first + c < row_bytes && any[c])
      video::video_modify_each(uint16_t((top + from) * row_bytes + first + c), to - from + 1, row_bytes, 0x00,
                               columns[c] + from);
}

// The same, each pixel a size x size square.
void draw_scaled_cell(int left, int top, const uint8_t* rows, int size) {
  for (int r = 0; r < cell; ++r)
    for (int c = 0; c < cell; ++c)
      if ((rows[r] << c) & 0x80) {
        const int x = left + c * size, y = top + r * size;
        fill(x, y, x + size - 1, y + size - 1);
      }
}

int cell_size() { return cell * state.text_size; }

void draw_text(int x, int y, const char* text) {
  const int length = int(std::strlen(text));
  const int step = cell_size();
  const int extent = length * step;
  const bool vertical = state.text_direction == VERT_DIR;
  const int width = vertical ? step : extent;
  const int height = vertical ? extent : step;

  int left = x, top = y;
  if (state.justify_horizontal == CENTER_TEXT) left = x - width / 2;
  if (state.justify_horizontal == RIGHT_TEXT) left = x - width;
  if (state.justify_vertical == CENTER_TEXT) top = y - height / 2;
  if (state.justify_vertical == BOTTOM_TEXT) top = y - height;

  begin_drawing(low_bits(state.color));
  for (int i = 0; i < length; ++i) {
    const uint8_t code = uint8_t(text[i]);
    // Vertical text runs upwards: the first character at the bottom of the box.
    const int cell_left = vertical ? left : left + i * step;
    const int cell_top = vertical ? top + (length - 1 - i) * step : top;
    const uint8_t* const rows = vertical ? turned_font[code].data() : font[code];
    if (state.text_size == 1)
      draw_cell(cell_left, cell_top, rows);
    else
      draw_scaled_cell(cell_left, cell_top, rows, state.text_size);
  }
  end_drawing();
}

}  // namespace

int registerbgidriver() { return VGA; }

void initgraph(int* driver, int* mode, const char* /*path: the driver is linked in*/) {
  dos::set_video_mode(mode_graphics);
  for (int color = 0; color < 16; ++color) {
    const uint8_t* rgb = standard_colours[color];
    setrgbpalette(attribute_palette[color], rgb[0], rgb[1], rgb[2]);
  }
  begin_drawing(0);
  fill(0, 0, max_x, max_y);
  end_drawing();
  state = drawing_state{};
  screen_open = true;
  if (driver) *driver = VGA;
  if (mode) *mode = VGAHI;
}

void closegraph() {
  if (!screen_open) return;
  dos::set_video_mode(mode_text);
  screen_open = false;
}

bool graphics_open() { return screen_open; }

void setrgbpalette(int reg, int red, int green, int blue) {
  dos::port_out(dac_write_index, uint8_t(reg));
  dos::port_out(dac_data, uint8_t(red));
  dos::port_out(dac_data, uint8_t(green));
  dos::port_out(dac_data, uint8_t(blue));
}

void setcolor(int color) { state.color = color; }
int getcolor() { return state.color; }

void setlinestyle(int style, unsigned pattern, int thickness) {
  state.line_style = style;
  state.line_pattern = pattern;
  state.line_thickness = thickness;
}

void setfillstyle(int pattern, int color) {
  state.fill_pattern = pattern;
  state.fill_color = color;
}

void settextstyle(int font_number, int direction, int size) {
  state.text_font = font_number;
  state.text_direction = direction == VERT_DIR ? VERT_DIR : HORIZ_DIR;
  state.text_size = std::clamp(size, 1, 10);
}

void settextjustify(int horizontal, int vertical) {
  state.justify_horizontal = horizontal;
  state.justify_vertical = vertical;
}

void rectangle(int left, int top, int right, int bottom) {
  begin_drawing(low_bits(state.color));
  fill(left, top, right, top);
  fill(left, bottom, right, bottom);
  fill(left, top, left, bottom);
  fill(right, top, right, bottom);
  end_drawing();
}

void bar(int left, int top, int right, int bottom) {
  begin_drawing(state.fill_pattern == EMPTY_FILL ? 0 : low_bits(state.fill_color));
  fill(left, top, right, bottom);
  end_drawing();
}

void moveto(int x, int y) {
  state.x = x;
  state.y = y;
}

void moverel(int dx, int dy) { moveto(state.x + dx, state.y + dy); }

void lineto(int x, int y) {
  line(state.x, state.y, x, y);
  moveto(x, y);
}

void linerel(int dx, int dy) { lineto(state.x + dx, state.y + dy); }

void line(int x1, int y1, int x2, int y2) {
  begin_drawing(low_bits(state.color));
  draw_line(x1, y1, x2, y2);
  end_drawing();
}

int getx() { return state.x; }
int gety() { return state.y; }

void putpixel(int x, int y, int color) {
  begin_drawing(low_bits(color));
  plot(x, y);
  end_drawing();
}

int getpixel(int x, int y) {
  if (x < 0 || x > max_x || y < 0 || y > max_y) return 0;
  // A plane at a time through Read Map Select, plane 0 last, where the BIOS
  // leaves it; in read mode 0, whatever mode the reads found.
  dos::port_out(graphics_index, graphics_mode);
  dos::port_out(graphics_data, uint8_t(dos::port_in(graphics_data) & ~0x08));
  const uint16_t offset = offset_of(x, y);
  const uint8_t bit = uint8_t(0x80 >> (x & 7));
  int color = 0;
  for (int plane = 3; plane >= 0; --plane) {
    set_graphics_register(read_map_select, uint8_t(plane));
    if (video::video_read(offset) & bit) color |= 1 << plane;
  }
  return color;
}

void outtextxy(int x, int y, const char* text) { draw_text(x, y, text); }

void outtext(const char* text) {
  draw_text(state.x, state.y, text);
  if (state.text_direction == HORIZ_DIR && state.justify_horizontal == LEFT_TEXT) state.x += textwidth(text);
}

int textwidth(const char* text) { return int(std::strlen(text)) * cell_size(); }

int textheight(const char* /*text: every glyph is one cell high*/) { return cell_size(); }

void reset() {
  state = drawing_state{};
  screen_open = false;
}

}  // namespace graphics
