// SPDX-License-Identifier: MIT
// The PulseAudio server (or PipeWire's pulse service) asked directly, never
// waiting on it for good: whether it answers at all, and the capture devices as
// it knows them: each source's name ("vuly_null.monitor") and description
// ("Monitor of Null Output"), and which is the default. SDL names a device by its
// description only, which is what SDL_OpenAudioDevice is then given.
//
// A server that is stopped (SIGSTOP, a debugger) still accepts a connection, in
// the kernel's backlog, and then says nothing: the client library would wait for
// its first answer half a minute. So the main loop turns here in bounded slices,
// and the wait ends at its deadline or at a Ctrl-Break.
#include <poll.h>
#include <pulse/pulseaudio.h>

#include "platform/host/base/printable.h"
#include "platform/host/process/signals.h"
#include "platform/host/sources/backend.h"
#include "platform/host/sources/sound_system.h"

namespace host::sources {
namespace {

constexpr int poll_slice_us = 100000;

struct listing {
  std::vector<capture_device>* devices = nullptr;
  std::vector<std::string> monitored;  // for each device, the output it monitors, or ""
  std::string default_source, default_sink;
  int waiting = 0;  // operations not yet done
};

void on_server_info(pa_context*, const pa_server_info* info, void* data) {
  listing* l = static_cast<listing*>(data);
  if (info && info->default_source_name) l->default_source = info->default_source_name;
  if (info && info->default_sink_name) l->default_sink = info->default_sink_name;
  --l->waiting;
}

void on_source_info(pa_context*, const pa_source_info* info, int eol, void* data) {
  listing* l = static_cast<listing*>(data);
  if (eol) {
    --l->waiting;
    return;
  }
  if (!info || !info->name) return;
  capture_device d;
  d.name = info->name;
  d.description = info->description ? info->description : "";
  d.is_monitor = info->monitor_of_sink != PA_INVALID_INDEX;
  l->devices->push_back(d);
  l->monitored.push_back(d.is_monitor && info->monitor_of_sink_name ? info->monitor_of_sink_name
                                                                    : "");
}

// One turn of the main loop, bounded so that a silent server cannot hold us.
bool turn(pa_mainloop* loop) {
  if (pa_mainloop_prepare(loop, poll_slice_us) < 0) return false;
  if (pa_mainloop_poll(loop) < 0) return false;
  return pa_mainloop_dispatch(loop) >= 0;
}

// A connection to the server, made and waited on within a deadline.
struct connection {
  pa_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  std::chrono::steady_clock::time_point deadline;
  std::chrono::milliseconds patience{0};
  std::string server;  // the one tried last, as the client library names it
  bool given_up = false;
  bool at_break = false;

  explicit connection(std::chrono::milliseconds wait) : patience(wait) {
    deadline = std::chrono::steady_clock::now() + wait;
    loop = pa_mainloop_new();
    if (loop) context = pa_context_new(pa_mainloop_get_api(loop), "vuly");
  }
  ~connection() {
    if (context) {
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
    if (loop) pa_mainloop_free(loop);
  }
  connection(const connection&) = delete;
  connection& operator=(const connection&) = delete;

  // Still worth waiting for: false once the deadline passed or a Ctrl-Break came.
  bool in_time() {
    at_break = host::signals::break_seen();
    given_up = at_break || std::chrono::steady_clock::now() >= deadline;
    return !given_up;
  }
  void note_server() {
    if (const char* s = context ? pa_context_get_server(context) : nullptr) server = s;
  }
  // Connects and waits until the server has answered: ready, refused (nobody
  // there, or it failed), or given up on (given_up).
  bool ready() {
    if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      note_server();
      return false;
    }
    for (;;) {
      note_server();
      const pa_context_state_t state = pa_context_get_state(context);
      if (state == PA_CONTEXT_READY) return true;
      if (!PA_CONTEXT_IS_GOOD(state) || !in_time() || !turn(loop)) return false;
    }
  }
  std::string unanswered() const { return unanswered_line(server, patience, at_break); }
};

}  // namespace

std::string unanswered_line(const std::string& server, std::chrono::milliseconds patience,
                            bool at_break) {
  const std::string who =
      server.empty() ? std::string("the sound system") : "the sound server " + printable(server, std::string::npos);
  if (at_break) return who + " had not answered at Ctrl-Break";
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(patience).count();
  return who + " did not answer in " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

server_answer ask_pulse_server(std::chrono::milliseconds patience, std::string* server, std::string* why) {
  connection c(patience);
  const bool ready = c.ready();
  *server = c.server;
  if (ready) return server_answer::answered;
  if (!c.given_up) return server_answer::none;
  *why = c.unanswered();
  return server_answer::silent;
}

server_answer pulse_capture_devices(std::vector<capture_device>* devices, std::string* why) {
  devices->clear();
  connection c(answer_patience);
  bool ok = c.ready();
  listing l;
  l.devices = devices;
  if (ok) {
    pa_operation* ops[] = {pa_context_get_server_info(c.context, on_server_info, &l),
                           pa_context_get_source_info_list(c.context, on_source_info, &l)};
    for (pa_operation* op : ops)
      if (op) {
        ++l.waiting;
        pa_operation_unref(op);
      }
    while (l.waiting > 0 && ok) ok = c.in_time() && turn(c.loop);
  }
  if (!ok) {
    devices->clear();
    if (c.given_up) {
      *why = c.unanswered();
      return server_answer::silent;
    }
    *why = c.context ? pa_strerror(pa_context_errno(c.context)) : "no PulseAudio context";
    return server_answer::none;
  }
  for (size_t i = 0; i < devices->size(); ++i) {
    capture_device& d = (*devices)[i];
    d.is_default = d.name == l.default_source;
    d.monitors_default_output = !l.default_sink.empty() && l.monitored[i] == l.default_sink;
  }
  return server_answer::answered;
}

}  // namespace host::sources
