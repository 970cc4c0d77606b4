// SPDX-License-Identifier: MIT
#include "ui/text_entry.h"

#include <cstring>

#include "platform/api/dos.h"
#include "screen/graphics.h"
#include "screen/layout.h"

namespace text_entry {

namespace {

constexpr int enter = 13;
constexpr int esc = 27;
constexpr int backspace = 8;
constexpr int cell = 8;  // the 8x8 font's character cell

char upper(int c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : char(c); }

bool accepted(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '.' || c == '\\' || c == ':';
}

}  // namespace

void text_entry(char* buffer, int16_t capacity, int16_t x, int16_t y) {
  using namespace graphics;
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
  settextjustify(LEFT_TEXT, TOP_TEXT);
  setcolor(layout::text_color);
  setfillstyle(SOLID_FILL, layout::background_color);

  // The callers' texts are shorter than the field; a longer one is cut to fit,
  // so that the terminator always lands inside the buffer.
  int n = int(std::strlen(buffer));
  if (n > capacity - 1) n = capacity > 0 ? capacity - 1 : 0;
  if (capacity > 0) buffer[n] = '\0';
  outtextxy(x, y, buffer);
  int cursor_x = x + cell * n;
  outtextxy(cursor_x, y, "_");

  for (;;) {
    const int key = dos::getch();
    // A cursor or function key comes as 0 and its scan code: both bytes are taken
    // and dropped, so the scan code is never typed as a character.
    if (key == 0) {
      dos::getch();
      continue;
    }
    const char c = upper(key);
    if (c == enter) {
      buffer[n] = '\0';
      return;
    }
    if (c == backspace) {
      if (n > 0) {
        --n;
        cursor_x -= cell;
        // The erased character and the old cursor: two cells.
        bar(cursor_x, y, cursor_x + 2 * cell - 1, y + 7);
        outtextxy(cursor_x, y, "_");
      }
    } else if (c == esc) {
      buffer[0] = '\0';
      return;
    } else if (n < capacity - 1 && accepted(c)) {
      bar(cursor_x, y, cursor_x + cell - 1, y + 9);
      buffer[n] = c;
      const char echo[3] = {c, '_', '\0'};
      outtextxy(cursor_x, y, echo);
      ++n;
      cursor_x += cell;
    }
  }
}

void prepare_status_line() {
  using namespace graphics;
  setfillstyle(SOLID_FILL, layout::background_color);
  settextjustify(LEFT_TEXT, TOP_TEXT);
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
  setcolor(layout::text_color);
  bar(0, layout::status_line_y, layout::right_x, layout::status_line_bottom);
}

}  // namespace text_entry
