// SPDX-License-Identifier: MIT
#include "ui/status_line.h"

#include <cstdint>

#include "platform/api/dos.h"
#include "screen/graphics.h"
#include "screen/layout.h"

namespace status_line {

namespace {

constexpr uint32_t message_ms = 3000;

}  // namespace

void clear() {
  graphics::setfillstyle(graphics::SOLID_FILL, layout::background_color);
  graphics::bar(0, layout::status_line_y, layout::right_x, layout::status_line_bottom);
}

void timed_message(const char* text) {
  using namespace graphics;
  clear();
  settextjustify(CENTER_TEXT, TOP_TEXT);
  outtextxy(layout::centre_x, layout::status_line_y, text);
  const uint32_t shown = dos::clock_ms();
  while (!dos::kbhit() && dos::clock_ms() - shown < message_ms) {
  }
  // The key that ended the message is taken whole: a cursor or function key is 0
  // and its scan code, and the scan code must not be left to act as a command.
  if (dos::kbhit() && dos::getch() == 0) dos::getch();
}

}  // namespace status_line
