// SPDX-License-Identifier: MIT
// The window of the page: a canvas of 640 x 480 pixels, which the page scales to
// fit with the 4:3 kept and its pixels crisp. The page's keys come here (from
// KeyboardEvent, mapped to BIOS codes by the page's script), before the screen
// opens too; Pause, F12 and the full screen are the page's, as they are the
// window's on Linux.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/base/clock.h"
#include "platform/host/base/stats.h"
#include "platform/host/process/breaks.h"
#include "platform/host/web/page.h"
#include "platform/host/web/page_keys.h"
#include "platform/host/window/png_encoder.h"
#include "platform/host/window/window.h"
#include "platform/pc/vga.h"

namespace host::window {
namespace {

constexpr int width = pc::vga::width;
constexpr int height = pc::vga::height;

bool open_now = false;
uint64_t shown_generation = 0;
uint64_t shown_at_us = 0;
bool shown_any = false;
std::vector<uint32_t> rgb(size_t(width) * height);   // as the canvas shows it
std::vector<uint32_t> next(size_t(width) * height);
std::vector<uint8_t> rgba(size_t(width) * height * 4);

// The BIOS buffer's worth of keys, oldest first.
int keys[key_queue_limit];
size_t key_count = 0;
int screenshots = 0;

}  // namespace

bool init_video(std::string*) { return true; }
void quit_video() { close(); }
bool display_lost() { return false; }

bool open(int, std::string*) {
  open_now = true;
  shown_any = false;
  web::show_screen(true);
  refresh(true);
  return true;
}

void close() {
  if (!open_now) return;
  open_now = false;
  web::show_screen(false);
}

bool is_open() { return open_now; }

void set_title(const std::string& title) { web::set_title(title); }

void refresh(bool force) {
  if (!open_now) return;
  const uint64_t generation = pc::vga::generation();
  const uint64_t now = clock::now_us();
  if (!force && shown_any && (generation == shown_generation || now - shown_at_us < frame_interval_us))
    return;
  const uint64_t mark = stats::frame_handed();
  shown_generation = generation;
  shown_at_us = now;
  shown_any = true;
  pc::vga::to_rgb(next.data());
  // Only the rows that changed go to the canvas: the bars move, the rest stands.
  int first = height, last = -1;
  for (int y = 0; y < height; ++y) {
    const size_t row = size_t(y) * width;
    if (!force && std::equal(next.begin() + long(row), next.begin() + long(row + width), rgb.begin() + long(row)))
      continue;
    first = std::min(first, y);
    last = y;
    for (size_t i = row; i < row + width; ++i) {
      rgb[i] = next[i];
      rgba[4 * i + 0] = uint8_t(next[i] >> 16);
      rgba[4 * i + 1] = uint8_t(next[i] >> 8);
      rgba[4 * i + 2] = uint8_t(next[i]);
      rgba[4 * i + 3] = 255;
    }
  }
  if (last >= first) web::present(rgba.data(), first, last + 1);
  stats::frame_shown(mark, clock::now_us());
}

uint64_t next_refresh_in_us() {
  if (!open_now || !shown_any || pc::vga::generation() == shown_generation) return no_frame_held;
  const uint64_t since = clock::now_us() - shown_at_us;
  return since >= frame_interval_us ? 0 : frame_interval_us - since;
}

size_t take_keys(int* out) {
  const size_t n = key_count;
  for (size_t i = 0; i < n; ++i) out[i] = keys[i];
  key_count = 0;
  return n;
}

}  // namespace host::window

namespace host::web {

bool keys_waiting() { return window::key_count > 0; }

}  // namespace host::web

using host::window::key_count;
using host::window::key_queue_limit;
using host::window::keys;

extern "C" {

// A key typed on the page: into the queue (a key that finds it full is dropped,
// as the BIOS drops it), and the program's wait ends.
EMSCRIPTEN_KEEPALIVE void vuly_web_key(int key) {
  if (key_count < key_queue_limit) keys[key_count++] = key;
  host::breaks::wake();
}

// Pause, or Ctrl with Scroll Lock: the Ctrl-Break.
EMSCRIPTEN_KEEPALIVE void vuly_web_break() { host::request_break(); }

// F12: the screen as it was last shown, downloaded as vuly-NNNN.png.
EMSCRIPTEN_KEEPALIVE void vuly_web_screenshot() {
  if (!host::window::open_now) return;
  char* data = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&data, &size);
  if (!out) return;
  std::string refused;
  const bool ok = host::png::encode(out, host::window::rgb.data(), &refused);
  std::fclose(out);
  if (ok) {
    char name[16];
    std::snprintf(name, sizeof name, "vuly-%04d.png", ++host::window::screenshots);
    host::web::download(name, reinterpret_cast<const uint8_t*>(data), size, "image/png");
  }
  std::free(data);
}

}  // extern "C"
