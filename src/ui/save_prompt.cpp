// SPDX-License-Identifier: MIT
#include "ui/save_prompt.h"

#include <cstdio>
#include <cstring>

#include "platform/api/dos.h"
#include "screen/graphics.h"
#include "screen/layout.h"
#include "settings/run_state.h"
#include "settings/settings.h"
#include "ui/settings_file.h"
#include "ui/status_line.h"
#include "ui/text_entry.h"

namespace save_prompt {

namespace {

void show_status(const char* format, const char* name) {
  char text[96];
  std::snprintf(text, sizeof text, format, name);
  status_line::timed_message(text);
}

}  // namespace

void save_settings() {
  using namespace graphics;
  text_entry::prepare_status_line();
  outtextxy(190, layout::status_line_y, "Save the current state to: ");

  char name[core::settings_path_size];
  std::memcpy(name, core::settings_path, sizeof name);
  name[sizeof name - 1] = '\0';
  text_entry::text_entry(name, core::settings_path_size, 406, layout::status_line_y);

  if (name[0] != '\0') {
    // The typed name stays even when the file cannot be made: the next S offers it.
    std::memcpy(core::settings_path, name, sizeof name);
    dos::File* file = dos::open_write(core::settings_path);
    if (!file) {
      show_status("Unable to open %s", core::settings_path);
    } else {
      settings_file::write_settings(file);
      // The file is written whole or not at all: a write that failed (a full disk)
      // leaves the old file as it was, and says so.
      if (dos::close_write(file) != 0) show_status("Unable to write %s", core::settings_path);
    }
  }

  layout::draw_header_panel();
  if (run_state::frozen) {
    setcolor(layout::text_color);
    settextjustify(CENTER_TEXT, TOP_TEXT);
    outtextxy(layout::centre_x, layout::status_line_y, "Use arrows to move, Space to continue.");
  }
}

}  // namespace save_prompt
