// The graphics driver owns the frame buffer the way a BGI driver does: it writes
// the four planes directly, bit k of a pixel's colour in plane k, pixel x of row y
// at byte y * 80 + x / 8, bit 80h >> (x mod 8). The adapter keeps the four bytes of
// an offset in one word, so a colour is a word with FFh in the bytes of its planes
// and a byte of pixels changes in all planes with one masked store. Every
// operation clips to the screen and tells the adapter once, at its end, that the
// planes changed.

#include "screen/graphics.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/api/dos.h"
#include "platform/api/video.h"
#include "platform/pc/vga.h"  // the planes themselves, as a driver that knows the adapter

namespace graphics {
namespace {

constexpr int max_x = pc::vga::width - 1;
constexpr int max_y = pc::vga::height - 1;
constexpr int row_bytes = pc::vga::bytes_per_row;
constexpr int cell = 8;  // the font's glyphs are 8 x 8

constexpr uint8_t mode_graphics = 0x12;  // 640x480, 16 colours
constexpr uint8_t mode_text = 0x03;      // 80x25 colour text
constexpr uint16_t dac_write_index = 0x3C8;  // DAC register the next data writes go to
constexpr uint16_t dac_data = 0x3C9;         // red, green, blue in turn, then the next register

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

// The pixels of mask, in every plane, take the colour's bits.
inline void put(uint32_t& word, uint8_t mask, uint32_t colour_word) {
  const uint32_t pixels = pc::vga::all_planes(mask);
  word = (word & ~pixels) | (colour_word & pixels);
}

inline uint32_t colour_word(int color) { return pc::vga::planes_of(uint8_t(color)); }

inline int low_bits(int color) { return color & 0x0F; }

// A filled rectangle, corners in any order, clipped. Whole bytes between the two
// edge bytes of each row are stored at once.
void fill(int left, int top, int right, int bottom, int color) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, max_x);
  bottom = std::min(bottom, max_y);
  if (left > right || top > bottom) return;

  const int first = left >> 3, last = right >> 3;
  const uint8_t left_mask = 0xFF >> (left & 7);
  const uint8_t right_mask = uint8_t(0xFF << (7 - (right & 7)));
  const uint32_t colour = colour_word(color);
  uint32_t* row = pc::vga::words() + top * row_bytes;
  for (int y = top; y <= bottom; ++y, row += row_bytes) {
    if (first == last) {
      put(row[first], left_mask & right_mask, colour);
      continue;
    }
    put(row[first], left_mask, colour);
    std::fill(row + first + 1, row + last, colour);
    put(row[last], right_mask, colour);
  }
}

void plot(int x, int y, int color) {
  if (x < 0 || x > max_x || y < 0 || y > max_y) return;
  const int offset = y * row_bytes + (x >> 3);
  const uint8_t mask = 0x80 >> (x & 7);
  put(pc::vga::words()[offset], mask, colour_word(color));
}

// Bresenham from end to end, both end pixels drawn. Rows and columns take the
// fill path.
void draw_line(int x1, int y1, int x2, int y2, int color) {
  if (y1 == y2 || x1 == x2) {
    fill(x1, y1, x2, y2, color);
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
    plot(x, y, color);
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
// straddles at most two frame-buffer bytes; since the screen is exactly 80 bytes
// wide, dropping the bytes outside it clips to the pixel.
void draw_cell(int left, int top, const uint8_t* rows, int color) {
  const int first = left >> 3;  // floor division: C++20 shifts negative values arithmetically
  const int shift = left & 7;
  const uint32_t colour = colour_word(color);
  for (int r = 0; r < cell; ++r) {
    const int y = top + r;
    if (y < 0 || y > max_y || rows[r] == 0) continue;
    uint32_t* const row = pc::vga::words() + y * row_bytes;
    const unsigned bits = unsigned(rows[r]) << (8 - shift);  // high byte to `first`, low byte to the next
    if (first >= 0 && first < row_bytes) put(row[first], uint8_t(bits >> 8), colour);
    if (first + 1 >= 0 && first + 1 < row_bytes) put(row[first + 1], uint8_t(bits), colour);
  }
}

// The same, each pixel a size x size square.
void draw_scaled_cell(int left, int top, const uint8_t* rows, int size, int color) {
  for (int r = 0; r < cell; ++r)
    for (int c = 0; c < cell; ++c)
      if ((rows[r] << c) & 0x80) {
        const int x = left + c * size, y = top + r * size;
        fill(x, y, x + size - 1, y + size - 1, color);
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

  for (int i = 0; i < length; ++i) {
    const uint8_t code = uint8_t(text[i]);
    // Vertical text runs upwards: the first character at the bottom of the box.
    const int cell_left = vertical ? left : left + i * step;
    const int cell_top = vertical ? top + (length - 1 - i) * step : top;
    const uint8_t* const rows = vertical ? turned_font[code].data() : font[code];
    if (state.text_size == 1)
      draw_cell(cell_left, cell_top, rows, low_bits(state.color));
    else
      draw_scaled_cell(cell_left, cell_top, rows, state.text_size, low_bits(state.color));
  }
  pc::vga::note_change();
}

}  // namespace

int registerbgidriver() { return VGA; }

void initgraph(int* driver, int* mode, const char* /*path: the driver is linked in*/) {
  dos::set_video_mode(mode_graphics);
  for (int color = 0; color < 16; ++color) {
    const uint8_t* rgb = standard_colours[color];
    setrgbpalette(pc::vga::attribute_palette[color], rgb[0], rgb[1], rgb[2]);
  }
  std::fill_n(pc::vga::words(), row_bytes * pc::vga::height, 0u);
  pc::vga::note_change();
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
  const int color = low_bits(state.color);
  fill(left, top, right, top, color);
  fill(left, bottom, right, bottom, color);
  fill(left, top, left, bottom, color);
  fill(right, top, right, bottom, color);
  pc::vga::note_change();
}

void bar(int left, int top, int right, int bottom) {
  fill(left, top, right, bottom, state.fill_pattern == EMPTY_FILL ? 0 : low_bits(state.fill_color));
  pc::vga::note_change();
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
  draw_line(x1, y1, x2, y2, low_bits(state.color));
  pc::vga::note_change();
}

int getx() { return state.x; }
int gety() { return state.y; }

void putpixel(int x, int y, int color) {
  plot(x, y, low_bits(color));
  pc::vga::note_change();
}

int getpixel(int x, int y) {
  if (x < 0 || x > max_x || y < 0 || y > max_y) return 0;
  return pc::vga::pixel(x, y);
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
