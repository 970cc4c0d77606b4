// SPDX-License-Identifier: MIT
#include "platform/host/linux/window/message_box.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace host::message_box {
namespace {

constexpr char title[] = "vuly";

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

bool wanted(bool headless) {
  return !headless && !isatty(STDERR_FILENO) && (set("DISPLAY") || set("WAYLAND_DISPLAY"));
}

void show(const std::string& line) {
  if (const char* path = std::getenv("VULY_MESSAGE_BOX_FILE"); path && *path) {
    if (FILE* f = std::fopen(path, "w")) {
      std::fprintf(f, "%s\n%s\n", title, line.c_str());
      std::fclose(f);
    }
    return;
  }
  // Needs no SDL_Init, and fails at once when the display does not answer; the
  // line is on standard error already.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, line.c_str(), nullptr);
}

}  // namespace host::message_box
