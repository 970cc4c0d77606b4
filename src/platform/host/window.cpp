/*
 * Shows the emulated VGA screen in an SDL window and turns SDL events into BIOS keys, Ctrl-Breaks
 * and screenshots. init_video() brings up SDL's video, open() calls it and builds window, renderer
 * and texture, and close() undoes the latter three. After that the caller has to keep two calls
 * going: pump() takes the events, refresh() draws. They meet in one flag, exposed, which an event
 * sets and the next drawn frame clears.
 */
#include "platform/host/window.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/key_map.h"
#include "platform/host/keyboard.h"
#include "platform/host/screenshot.h"
#include "platform/pc/vga.h"

namespace host::window {
namespace {

constexpr int width = pc::vga::width;
constexpr int height = pc::vga::height;
constexpr int max_default_scale = 3;
// Integer division gives 16666 us, the least time between two unforced frames.
constexpr uint64_t frame_us = 1000000 / 60;

bool video_up = false;
SDL_Window* sdl_window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
std::vector<uint32_t> rgb;
uint64_t shown_generation = 0;
uint64_t shown_at_us = 0;
bool shown_once = false;
bool exposed = false;

void take_screenshot() {
  char cwd[4096];
  const std::string folder = getcwd(cwd, sizeof cwd) ? cwd : ".";
  std::string error;
  const std::string path = screenshot::write_numbered(folder, &error);
  if (path.empty())
    std::fprintf(stderr, "vuly: screenshot: %s\n", error.c_str());
  else
    std::fprintf(stderr, "vuly: screenshot %s\n", path.c_str());
}

void handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN: {
      const key_map::action a = key_map::from_keydown(e.key.keysym.sym, e.key.keysym.mod);
      if (a.kind == key_map::does::key) keyboard::push_key(a.key);
      if (a.kind == key_map::does::ctrl_break) request_break();
      // A held key repeats its keydown: typed keys repeat with it, but a screenshot is taken once
      // per press.
      if (a.kind == key_map::does::screenshot && !e.key.repeat) take_screenshot();
      break;
    }
    case SDL_TEXTINPUT:
      // The text is UTF-8 and goes byte by byte; the cast keeps bytes above 127 from turning
      // negative where char is signed.
      for (const char* c = e.text.text; *c; ++c) {
        const int k = key_map::from_text(static_cast<unsigned char>(*c));
        if (k >= 0) keyboard::push_key(k);
      }
      break;
    case SDL_QUIT:
      request_break();
      break;
    case SDL_WINDOWEVENT:
      // With one window SDL_QUIT follows the close as well; a second Ctrl-Break
      // only sets the same flag again.
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) request_break();
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED) exposed = true;
      break;
    default:
      break;
  }
}

}  // namespace

bool init_video(std::string* error) {
  if (video_up) return true;
  // The launcher's own SIGINT and SIGTERM handlers are the Ctrl-Break.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = SDL_GetError();
    return false;
  }
  video_up = true;
  return true;
}

void quit_video() {
  // The window has to go before the subsystem it lives in.
  close();
  if (video_up) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  video_up = false;
}

int fitting_scale() {
  SDL_Rect area{};
  if (SDL_GetDisplayUsableBounds(0, &area) != 0) return 1;
  // The smaller quotient wins, so both sides fit: at 640 x 480, a usable area of 1920 x 1040 gives
  // min(3, 2) = 2. An area below one screen gives 0, which the clamp raises to 1.
  const int fit = std::min(area.w / width, area.h / height);
  return std::clamp(fit, 1, max_default_scale);
}

bool open(int scale, std::string* error) {
  if (sdl_window) return true;
  if (!init_video(error)) return false;
  if (scale <= 0) scale = fitting_scale();
  // SDL reads this hint when a texture is created, so it has to be set before that.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  sdl_window = SDL_CreateWindow("Vuly", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                width * scale, height * scale, 0);
  if (sdl_window) renderer = SDL_CreateRenderer(sdl_window, -1, 0);
  if (renderer)
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                width, height);
  // A failure at any of the three steps leaves texture null, so this one test covers them all.
  if (!texture) {
    *error = SDL_GetError();
    // Frees whatever was made; the error text is taken first, since SDL calls may replace it.
    close();
    return false;
  }
  rgb.assign(size_t(width) * height, 0);
  shown_once = false;
  SDL_StartTextInput();
  refresh(true);
  return true;
}

void close() {
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (sdl_window) SDL_DestroyWindow(sdl_window);
  texture = nullptr;
  renderer = nullptr;
  sdl_window = nullptr;
}

bool is_open() { return sdl_window != nullptr; }

void size(int* w, int* h) {
  *w = *h = 0;
  if (sdl_window) SDL_GetWindowSize(sdl_window, w, h);
}

void refresh(bool force) {
  if (!texture) return;
  const uint64_t generation = pc::vga::generation();
  const uint64_t now = clock::now_us();
  if (exposed) force = true;
  // A change that comes too early is not lost: shown_generation stays old, so a later call draws
  // it.
  if (!force && shown_once && (generation == shown_generation || now - shown_at_us < frame_us))
    return;
  pc::vga::to_rgb(rgb.data());
  SDL_UpdateTexture(texture, nullptr, rgb.data(), width * int(sizeof(uint32_t)));
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
  shown_generation = generation;
  shown_at_us = now;
  shown_once = true;
  exposed = false;
}

void pump(int wait_ms) {
  if (!video_up) return;
  SDL_Event e;
  if (wait_ms > 0) {
    // Sleeps until the first event or the timeout; the loop below then empties the queue without
    // waiting.
    if (!SDL_WaitEventTimeout(&e, wait_ms)) return;
    handle(e);
  }
  while (SDL_PollEvent(&e)) handle(e);
}

}  // namespace host::window
