// SPDX-License-Identifier: MIT
#include "platform/host/web/page.h"

#include <emscripten.h>

#include <cstdlib>

namespace {

// Each yields to the page: a message posted to itself comes back after the tasks
// already waiting (a zero timeout would wait 4 ms once timeouts nest), and a
// timer is set from that message's task, so that its delay is not stretched.
EM_ASYNC_JS(void, page_wait, (double ms), { await Module.page.wait(ms); });
EM_JS(void, page_ended, (int code), { Module.page.ended(code); });
EM_JS(void, page_show_screen, (int open), { Module.page.showScreen(!!open); });
EM_JS(void, page_present, (const uint8_t* rgba, int first, int last), {
  Module.page.present(HEAPU8.subarray(rgba, rgba + 640 * 480 * 4), first, last);
});
EM_JS(void, page_set_title, (const char* title), { Module.page.setTitle(UTF8ToString(title)); });
EM_JS(void, page_download, (const char* name, const uint8_t* data, size_t size, const char* type), {
  Module.page.download(UTF8ToString(name), HEAPU8.slice(data, data + size), UTF8ToString(type));
});
EM_JS(int, page_file_length, (), { return Module.page.fileLength(); });
EM_JS(double, page_file_rate, (), { return Module.page.fileRate(); });
EM_JS(void, page_file_copy, (float* to, int n), { Module.page.fileCopy(HEAPF32.subarray(to >> 2, (to >> 2) + n)); });
EM_JS(char*, page_file_error, (), {
  const text = Module.page.fileError();
  const size = lengthBytesUTF8(text) + 1;
  const at = _malloc(size);
  stringToUTF8(text, at, size);
  return at;
});
EM_JS(void, page_play, (const float* samples, size_t n, double rate), {
  Module.page.play(HEAPF32.subarray(samples >> 2, (samples >> 2) + n), rate);
});
EM_JS(double, page_play_latency_ms, (), { return Module.page.playLatencyMs(); });
// The page writes the input's samples into the program's memory, whose views
// change when it grows.
EM_JS(void, page_bind, (), { Module.page.bind(() => HEAPF32); });
EM_JS(void, page_start_capture, (const char* name), { Module.page.startCapture(UTF8ToString(name)); });

const bool bound = (page_bind(), true);

}  // namespace

namespace host::web {

void wait(double ms) { page_wait(ms); }
void ended(int code) { page_ended(code); }
void show_screen(bool open) { page_show_screen(open ? 1 : 0); }
void present(const uint8_t* rgba, int first, int last) { page_present(rgba, first, last); }
void set_title(const std::string& title) { page_set_title(title.c_str()); }

void download(const std::string& name, const uint8_t* data, size_t size, const char* type) {
  page_download(name.c_str(), data, size, type);
}

bool decoded_file(std::vector<float>* samples, double* rate, std::string* why) {
  const int n = page_file_length();
  if (n < 0) {
    char* text = page_file_error();
    *why = text;
    std::free(text);
    return false;
  }
  samples->assign(size_t(n), 0.0f);
  if (n > 0) page_file_copy(samples->data(), n);
  *rate = page_file_rate();
  return true;
}

void play(const float* samples, size_t n, double rate) { page_play(samples, n, rate); }
double play_latency_ms() { return page_play_latency_ms(); }
void start_capture(const std::string& name) { page_start_capture(name.c_str()); }

}  // namespace host::web
