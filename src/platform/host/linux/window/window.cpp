// SPDX-License-Identifier: MIT
#include "platform/host/window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/base/clock.h"
#include "platform/host/base/stats.h"
#include "platform/host/process/breaks.h"
#include "platform/host/linux/window/key_map.h"
#include "platform/host/window/screenshot.h"
#include "platform/host/linux/window/window_fit.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/vga.h"

namespace host::window {
namespace {

constexpr int width = pc::vga::width;
constexpr int height = pc::vga::height;
constexpr int max_default_scale = 3;
// The window's thread looks at the frames and requests handed to it this often,
// besides at every event of the window. It is not woken through SDL's event
// queue: that sends an X event from the waking thread, and the program's thread
// must never touch the display, which may go away under it.
constexpr int idle_wait_ms = 8;
constexpr int video_attempts = 10;
constexpr uint32_t video_retry_ms = 200;

// ---- Shared between the program's thread and the window's ---------------------
std::mutex shared_mutex;
std::condition_variable answered;
enum class request : uint8_t { none, open, close, quit };
request pending_request = request::none;
int requested_scale = 0;
bool request_done = false;
bool request_ok = false;
std::string request_error;
std::vector<uint32_t> handed_frame;  // the newest frame not yet shown
bool frame_waiting = false;
uint64_t handed_mark = 0;  // the blocks drawn into it (stats::frame_handed)
std::vector<int> typed_keys;
// The display went away: the window's thread is parked for good and answers no
// request. Set under shared_mutex, read without it.
std::atomic<bool> display_lost{false};
std::string handed_title = "vuly";  // the title the window is to show
bool title_waiting = false;

// ---- The program's thread ------------------------------------------------------
std::thread window_thread;
bool video_up = false;
bool window_open = false;
std::vector<uint32_t> next_frame;
uint64_t handed_generation = 0;
uint64_t handed_at_us = 0;
bool handed_once = false;

// ---- The window's thread -------------------------------------------------------
SDL_Window* sdl_window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
std::vector<uint32_t> shown_frame;
bool full_screen = false;
// Full screen without a window manager to ask: the window itself covers the
// display, and goes back to where it was.
bool full_by_hand = false;
SDL_Rect windowed{};
// The first window's place, until the window manager has told the frame it puts
// round it (at once, or in the window's first events; a manager that draws no
// frame tells nothing, and the wait ends).
constexpr uint32_t frame_wait_ms = 1000;
bool frame_pending = false;
uint32_t frame_deadline_ms = 0;
window_fit::rect first_area, first_place;
int first_scale = 0;

// Runs a request on the window's thread and waits for its answer.
bool ask(request r, int scale, std::string* error) {
  std::unique_lock lock(shared_mutex);
  pending_request = r;
  requested_scale = scale;
  request_done = false;
  if (display_lost) {
    if (error) *error = request_error;
    return false;
  }
  answered.wait(lock, [] { return request_done || display_lost; });
  if (display_lost) request_ok = false;
  if (!request_ok && error) *error = request_error;
  return request_ok;
}

bool lost() { return display_lost.load(); }

// Xlib calls this when the connection to the X server breaks (the server ended,
// the socket closed), on the thread that found out: the window's, or one of SDL's
// that woke it. It must not return: Xlib would end the process there and then.
// So the window is taken as closed, which is Ctrl-Break, and the thread waits for
// the end while the program shuts down as usual; nothing of SDL's video is
// touched again.
int on_display_lost(void*) {
  bool first = false;
  {
    std::lock_guard lock(shared_mutex);
    first = !display_lost;
    display_lost = true;
    request_error = "the display went away";
  }
  if (first) {
    answered.notify_all();
    std::fprintf(stderr, "vuly: the display went away; the window is taken as closed\n");
    request_break();
  }
  for (;;) pause();
}

void watch_for_display_loss() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || SDL_strcmp(driver, "x11") != 0) return;
  // SDL has loaded Xlib already; it is only looked up, not loaded again. The
  // handle is kept: Xlib stays loaded, with the handler in it, after SDL lets go.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return;
  using io_error_handler = int (*)(void*);
  using set_handler = io_error_handler (*)(io_error_handler);
  const auto set = reinterpret_cast<set_handler>(dlsym(xlib, "XSetIOErrorHandler"));
  if (set) set(on_display_lost);
}

// The desktop less its panels, as the window manager tells it; a rect of no size
// when nothing tells.
window_fit::rect usable_area() {
  SDL_Rect area{};
  if (SDL_GetDisplayUsableBounds(0, &area) != 0 || area.w <= 0 || area.h <= 0) return {};
  return {area.x, area.y, area.w, area.h};
}

// Whether a window manager runs that puts windows full screen when they ask
// (_NET_WM_STATE_FULLSCREEN among what it supports). Without one, SDL takes the
// window for full screen all the same, and draws for a size it does not have. A
// display other than X is asked through SDL always.
bool manager_does_full_screen() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl_window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  // Xlib is SDL's, already loaded: looked up, not loaded again.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return true;
  using intern_atom = Atom (*)(Display*, const char*, int);
  using get_property = int (*)(Display*, Window, Atom, long, long, int, Atom, Atom*, int*,
                               unsigned long*, unsigned long*, unsigned char**);
  using free_data = int (*)(void*);
  const auto intern = reinterpret_cast<intern_atom>(dlsym(xlib, "XInternAtom"));
  const auto get = reinterpret_cast<get_property>(dlsym(xlib, "XGetWindowProperty"));
  const auto release = reinterpret_cast<free_data>(dlsym(xlib, "XFree"));
  dlclose(xlib);
  if (!intern || !get || !release) return true;
  Display* display = info.info.x11.display;
  const Window root = DefaultRootWindow(display);
  // The window manager's own property on the root window, then its list.
  const auto atoms_of = [&](const char* name, std::vector<Atom>* atoms) {
    const Atom property = intern(display, name, 1);
    if (property == 0) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (get(display, root, property, 0, 1024, 0, AnyPropertyType, &type, &format, &count, &left,
            &data) != 0)
      return false;
    if (data && format == 32)
      atoms->assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
    if (data) release(data);
    return !atoms->empty();
  };
  std::vector<Atom> check, supported;
  if (!atoms_of("_NET_SUPPORTING_WM_CHECK", &check) || !atoms_of("_NET_SUPPORTED", &supported))
    return false;
  const Atom full = intern(display, "_NET_WM_STATE_FULLSCREEN", 1);
  return full != 0 && std::find(supported.begin(), supported.end(), full) != supported.end();
}

void destroy_window() {
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (sdl_window) SDL_DestroyWindow(sdl_window);
  texture = nullptr;
  renderer = nullptr;
  sdl_window = nullptr;
}

// The GL driver that the renderer loaded (Mesa's *_dri.so) is kept loaded when
// the renderer lets it go, so that what it keeps to the end of the process is
// still known by its name then, as a leak checker reports it.
void keep_gl_driver_loaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
          dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
        return 0;
      },
      nullptr);
}

// A window that with its frame would go past the usable area is fitted again,
// once; unless it has been resized or put full screen meanwhile.
void fit_to_frame() {
  if (!frame_pending) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl_window, &w, &h);
  if (full_screen || w != first_place.w || h != first_place.h ||
      SDL_TICKS_PASSED(SDL_GetTicks(), frame_deadline_ms)) {
    frame_pending = false;
    return;
  }
  window_fit::frame f;
  if (SDL_GetWindowBordersSize(sdl_window, &f.top, &f.left, &f.bottom, &f.right) != 0) return;
  if (f.top == 0 && f.left == 0 && f.bottom == 0 && f.right == 0) return;
  frame_pending = false;
  const window_fit::rect framed =
      window_fit::first_window(first_area, f, first_scale, max_default_scale);
  if (framed == first_place) return;
  SDL_SetWindowSize(sdl_window, framed.w, framed.h);
  SDL_SetWindowPosition(sdl_window, framed.x, framed.y);
}

bool create_window(int scale, std::string* error) {
  if (sdl_window) return true;
  // Placed by the program, so that with its frame it is all on the desktop: a
  // window manager centres a window on the whole display, panels and all.
  const window_fit::rect area = usable_area();
  const bool area_known = area.w > 0;
  window_fit::rect place = window_fit::first_window(area, {}, scale, max_default_scale);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  std::string title;
  {
    std::lock_guard lock(shared_mutex);
    title = handed_title;
    title_waiting = false;
  }
  full_screen = false;
  full_by_hand = false;
  frame_pending = false;
  // Hidden until its renderer is made: a renderer may replace the window it is
  // made for with one of a kind it can draw to, and the window that shows must be
  // the one that stays.
  sdl_window = SDL_CreateWindow(title.c_str(), area_known ? place.x : int(SDL_WINDOWPOS_CENTERED),
                                area_known ? place.y : int(SDL_WINDOWPOS_CENTERED), place.w,
                                place.h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (sdl_window) {
    SDL_SetWindowMinimumSize(sdl_window, width / 4, height / 4);
    renderer = SDL_CreateRenderer(sdl_window, -1, 0);
  }
  if (renderer)
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                width, height);
  if (!texture) {
    *error = SDL_GetError();
    destroy_window();
    return false;
  }
  SDL_ShowWindow(sdl_window);
  // The frame is most often told as the manager takes the window, in the events
  // waiting now (which stay queued for the loop).
  first_area = area;
  first_place = place;
  first_scale = scale;
  frame_pending = area_known;
  frame_deadline_ms = SDL_GetTicks() + frame_wait_ms;
  SDL_PumpEvents();
  fit_to_frame();
  keep_gl_driver_loaded();
  SDL_StartTextInput();
  return true;
}

// The screen fitted into the window as it is now, black around it; shrunk
// smoothly, enlarged by whole pixels.
void present() {
  if (!texture) return;
  SDL_UpdateTexture(texture, nullptr, shown_frame.data(), width * int(sizeof(uint32_t)));
  int out_w = 0, out_h = 0;
  if (SDL_GetRendererOutputSize(renderer, &out_w, &out_h) != 0) SDL_GetWindowSize(sdl_window, &out_w, &out_h);
  const window_fit::rect r = window_fit::fit(out_w, out_h);
  const SDL_Rect where{r.x, r.y, r.w, r.h};
  SDL_SetTextureScaleMode(texture, window_fit::whole_scale(out_w, out_h) ? SDL_ScaleModeNearest
                                                                          : SDL_ScaleModeLinear);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, &where);
  SDL_RenderPresent(renderer);
}

// F11 and Alt-Enter: the desktop's whole screen, and back. The window manager
// is asked when there is one; without one the window covers the display itself.
void toggle_full_screen() {
  if (!sdl_window) return;
  frame_pending = false;
  if (full_by_hand) {
    SDL_SetWindowBordered(sdl_window, SDL_TRUE);
    SDL_SetWindowSize(sdl_window, windowed.w, windowed.h);
    SDL_SetWindowPosition(sdl_window, windowed.x, windowed.y);
    full_screen = full_by_hand = false;
  } else if (!full_screen && !manager_does_full_screen()) {
    SDL_Rect display{};
    const int index = std::max(0, SDL_GetWindowDisplayIndex(sdl_window));
    if (SDL_GetDisplayBounds(index, &display) != 0) return;
    SDL_GetWindowPosition(sdl_window, &windowed.x, &windowed.y);
    SDL_GetWindowSize(sdl_window, &windowed.w, &windowed.h);
    SDL_SetWindowBordered(sdl_window, SDL_FALSE);
    SDL_SetWindowPosition(sdl_window, display.x, display.y);
    SDL_SetWindowSize(sdl_window, display.w, display.h);
    SDL_RaiseWindow(sdl_window);
    full_screen = full_by_hand = true;
  } else {
    const bool want = !full_screen;
    if (SDL_SetWindowFullscreen(sdl_window, want ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
      full_screen = want;
  }
  present();
}

void type_key(int key) {
  {
    std::lock_guard lock(shared_mutex);
    if (typed_keys.size() >= key_queue_limit) return;  // the BIOS beeps and drops it
    typed_keys.push_back(key);
  }
  breaks::wake();
  pc::cpu::wake();  // an idle loop halted in a key test looks at once
}

// F12: the frame on the screen, into the current folder.
void take_screenshot() {
  char cwd[4096];
  const std::string folder = getcwd(cwd, sizeof cwd) ? cwd : ".";
  std::string error;
  const std::string path = screenshot::write_numbered(folder, shown_frame.data(), &error);
  if (path.empty())
    std::fprintf(stderr, "vuly: screenshot: %s\n", error.c_str());
  else
    std::fprintf(stderr, "vuly: screenshot %s\n", path.c_str());
}

void handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN: {
      const key_map::action a = key_map::from_keydown(e.key.keysym.sym, e.key.keysym.mod);
      if (a.kind == key_map::does::key) type_key(a.key);
      if (a.kind == key_map::does::ctrl_break) request_break();
      if (a.kind == key_map::does::screenshot && !e.key.repeat) take_screenshot();
      if (a.kind == key_map::does::full_screen && !e.key.repeat) toggle_full_screen();
      break;
    }
    case SDL_TEXTINPUT:
      for (const char* c = e.text.text; *c; ++c) {
        const int k = key_map::from_text(static_cast<unsigned char>(*c));
        if (k >= 0) type_key(k);
      }
      break;
    case SDL_QUIT:
      // With one window SDL_QUIT follows its close as well: a second Ctrl-Break
      // only notes the same again.
      request_break();
      break;
    case SDL_WINDOWEVENT:
      fit_to_frame();
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) request_break();
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        present();
      break;
    default:
      break;
  }
}

// Answers the request and the frame that wait; false once asked to quit.
bool serve_requests() {
  std::unique_lock lock(shared_mutex);
  if (frame_waiting) {
    shown_frame.swap(handed_frame);
    frame_waiting = false;
    const uint64_t mark = handed_mark;
    lock.unlock();
    present();
    stats::frame_shown(mark, clock::now_us());
    lock.lock();
  }
  if (title_waiting && sdl_window) {
    const std::string title = handed_title;
    title_waiting = false;
    lock.unlock();
    SDL_SetWindowTitle(sdl_window, title.c_str());
    lock.lock();
  }
  const request r = pending_request;
  if (r == request::none) return true;
  const int scale = requested_scale;
  lock.unlock();
  std::string error;
  bool ok = true;
  if (r == request::open) ok = create_window(scale, &error);
  if (r == request::close || r == request::quit) destroy_window();
  lock.lock();
  pending_request = request::none;
  request_ok = ok;
  request_error = error;
  request_done = true;
  answered.notify_all();
  return r != request::quit;
}

void run_window_thread() {
  for (;;) {
    if (!serve_requests()) break;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, idle_wait_ms)) {
      handle(e);
      while (SDL_PollEvent(&e)) handle(e);
    }
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Brings SDL's video up on a driver that shows something. Left to itself, SDL
// falls back to drivers that draw nowhere ("offscreen") when no display answers,
// and a window there would be no window at all; so unless the user chose a
// driver with SDL_VIDEODRIVER, only the display the environment names is tried.
// A display that is slow to answer, as a loaded X server can be, gets a few
// more tries.
bool init_visible_video(std::string* why) {
  if (!SDL_getenv("SDL_VIDEODRIVER")) {
    const bool wayland = SDL_getenv("WAYLAND_DISPLAY") != nullptr;
    const bool x11 = SDL_getenv("DISPLAY") != nullptr;
    if (!wayland && !x11) {
      *why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
      return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland && x11 ? "wayland,x11" : wayland ? "wayland" : "x11");
  }
  for (int attempt = 0; attempt < video_attempts; ++attempt) {
    if (attempt > 0) SDL_Delay(video_retry_ms);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    *why = SDL_GetError();
  }
  return false;
}

// The thread brings the video up and reports before it serves anything.
void start_window_thread(std::string* error) {
  window_thread = std::thread([] {
    std::string why;
    const bool video_on = init_visible_video(&why);
    bool ok = video_on;
    if (ok) watch_for_display_loss();
    {
      std::lock_guard lock(shared_mutex);
      request_ok = ok;
      request_error = why;
      request_done = true;
    }
    answered.notify_all();
    if (ok) run_window_thread();
    else if (video_on) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // What SDL kept for this thread (its error message): SDL's own threads free
    // it at their end, this one is not SDL's.
    SDL_TLSCleanup();
  });
  std::unique_lock lock(shared_mutex);
  answered.wait(lock, [] { return request_done; });
  if (!request_ok) *error = request_error;
}

}  // namespace

bool init_video(std::string* error) {
  if (video_up) return true;
  // The launcher's own SIGINT and SIGTERM handlers are the Ctrl-Break.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  {
    std::lock_guard lock(shared_mutex);
    pending_request = request::none;
    request_done = false;
  }
  std::string why;
  start_window_thread(&why);
  if (!request_ok) {
    window_thread.join();
    *error = why;
    return false;
  }
  video_up = true;
  return true;
}

void quit_video() {
  if (!video_up) return;
  ask(request::quit, 0, nullptr);
  // A thread parked by a lost display is left to the end of the process.
  if (lost())
    window_thread.detach();
  else
    window_thread.join();
  video_up = false;
  window_open = false;
}

bool open(int scale, std::string* error) {
  if (window_open) return true;
  if (!init_video(error)) return false;
  const size_t pixels = size_t(width) * height;
  {
    std::lock_guard lock(shared_mutex);
    handed_frame.assign(pixels, 0);
    frame_waiting = false;
    typed_keys.clear();
    typed_keys.reserve(key_queue_limit);
  }
  shown_frame.assign(pixels, 0);  // the window's thread is waiting: nothing reads it now
  next_frame.assign(pixels, 0);
  if (!ask(request::open, scale, error)) return false;
  window_open = true;
  handed_once = false;
  refresh(true);
  return true;
}

void close() {
  if (!window_open) return;
  ask(request::close, 0, nullptr);
  window_open = false;
}

bool is_open() { return window_open; }

bool display_lost() { return lost(); }

void set_title(const std::string& title) {
  {
    std::lock_guard lock(shared_mutex);
    handed_title = title;
    title_waiting = true;
  }
}

void refresh(bool force) {
  if (!window_open || lost()) return;
  const uint64_t generation = pc::vga::generation();
  const uint64_t now = clock::now_us();
  if (!force && handed_once && (generation == handed_generation || now - handed_at_us < frame_interval_us))
    return;
  pc::vga::to_rgb(next_frame.data());
  {
    std::lock_guard lock(shared_mutex);
    handed_frame.swap(next_frame);
    frame_waiting = true;
    handed_mark = stats::frame_handed();
  }
  handed_generation = generation;
  handed_at_us = now;
  handed_once = true;
}

uint64_t next_refresh_in_us() {
  if (!window_open || lost() || !handed_once) return no_frame_held;
  if (pc::vga::generation() == handed_generation) return no_frame_held;
  const uint64_t since = clock::now_us() - handed_at_us;
  return since >= frame_interval_us ? 0 : frame_interval_us - since;
}

size_t take_keys(int* keys) {
  if (!window_open) return 0;
  std::lock_guard lock(shared_mutex);
  const size_t n = typed_keys.size();
  std::copy(typed_keys.begin(), typed_keys.end(), keys);
  typed_keys.clear();
  return n;
}

}  // namespace host::window
