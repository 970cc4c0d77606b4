// The capture devices as a PulseAudio server (or PipeWire's pulse service) knows
// them: each source's name ("vuly_null.monitor") and description ("Monitor of
// Null Output"), and which is the default. SDL names a device by its description
// only, which is what SDL_OpenAudioDevice is then given.
#include <poll.h>
#include <pulse/pulseaudio.h>

#include <chrono>

#include "platform/host/sources/backend.h"

namespace host::sources {
namespace {

// A server that accepts the connection but does not answer is given this long.
constexpr auto answer_patience = std::chrono::seconds(2);
constexpr int poll_slice_us = 100000;

struct listing {
  std::vector<capture_device>* devices = nullptr;
  std::string default_source;
  int waiting = 0;  // operations not yet done
};

void on_server_info(pa_context*, const pa_server_info* info, void* data) {
  listing* l = static_cast<listing*>(data);
  if (info && info->default_source_name) l->default_source = info->default_source_name;
  --l->waiting;
}

void on_source_info(pa_context*, const pa_source_info* info, int eol, void* data) {
  listing* l = static_cast<listing*>(data);
  if (eol) {
    --l->waiting;
    return;
  }
  if (info && info->name)
    l->devices->push_back({info->name, info->description ? info->description : "", false});
}

// One turn of the main loop, bounded so that a silent server cannot hold us.
bool turn(pa_mainloop* loop) {
  if (pa_mainloop_prepare(loop, poll_slice_us) < 0) return false;
  if (pa_mainloop_poll(loop) < 0) return false;
  return pa_mainloop_dispatch(loop) >= 0;
}

}  // namespace

bool pulse_capture_devices(std::vector<capture_device>* devices, std::string* why) {
  devices->clear();
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return *why = "no PulseAudio main loop", false;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "vuly");
  bool ok = context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
  const auto deadline = std::chrono::steady_clock::now() + answer_patience;
  bool answered = true;
  const auto in_time = [&] { return answered = std::chrono::steady_clock::now() < deadline; };
  while (ok) {
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state) || !in_time() || !turn(loop)) ok = false;
  }
  listing l;
  l.devices = devices;
  if (ok) {
    pa_operation* ops[] = {pa_context_get_server_info(context, on_server_info, &l),
                           pa_context_get_source_info_list(context, on_source_info, &l)};
    for (pa_operation* op : ops)
      if (op) {
        ++l.waiting;
        pa_operation_unref(op);
      }
    while (l.waiting > 0 && ok) ok = in_time() && turn(loop);
  }
  if (!ok) {
    *why = !answered ? "the sound server did not answer"
           : context ? pa_strerror(pa_context_errno(context))
                     : "no PulseAudio context";
    devices->clear();
  }
  for (capture_device& d : *devices) d.is_default = d.name == l.default_source;
  if (context) {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
  pa_mainloop_free(loop);
  return ok;
}

}  // namespace host::sources
