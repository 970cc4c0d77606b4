// SPDX-License-Identifier: MIT
// The page's launcher: the program and the simulated PC as on Linux, with the web
// host around them. The page hands over its address's parameters as the command
// line; the program runs on the page's thread, which it hands back at each idle
// point (host/web), and the machine runs on the page's clock with no thread of
// its own: the card's events run where the program's waits reach them.
#include <emscripten.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "platform/host/base/console.h"
#include "platform/host/base/folders.h"
#include "platform/host/base/stats.h"
#include "platform/host/bios/dos_host.h"
#include "platform/host/bios/host_setup.h"
#include "platform/host/process/failure.h"
#include "platform/host/session/host_options.h"
#include "platform/host/sources/source.h"
#include "platform/host/web/page.h"
#include "platform/host/window/display.h"
#include "platform/host/window/window.h"
#include "platform/pc/machine.h"
#include "platform/pc/sound_card.h"

namespace {

using host::options::host_options;
using host::options::parse_result;

bool stats_wanted = false;
bool torn_down = false;

pc::machine::nanoseconds page_clock() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int tear_down(int code) {
  if (torn_down) return code;
  torn_down = true;
  host::display::shut_down();
  if (stats_wanted)
    host::stats::print(stderr, host::stats::summarise(pc::sound_card::recording_seconds(),
                                                      pc::sound_card::elapsed_seconds(),
                                                      pc::sound_card::input_wait_seconds()));
  pc::machine::stop_real_time();
  pc::sound_card::shutdown();
  host::window::quit_video();
  host::sources::close();
  if (host::failure::pending()) code = host::failure::exit_code();
  host::failure::print();
  if (host::console::failure() != 0 && code == 0) code = 1;
  if (code == 0 && host::display::screenshot_failed()) code = 1;
  std::fflush(nullptr);
  host::web::ended(code);
  return code;
}

// "vuly — demo", "vuly — file: song.wav".
std::string window_title(const std::string& source) {
  const std::string lead = "vuly \u2014 ";
  const size_t colon = source.find(':');
  const std::string kind = source.substr(0, colon);
  if (kind == "file" && colon != std::string::npos) return lead + "file: " + source.substr(colon + 1);
  return lead + source;
}

int run(int argc, char** argv, char** envp) {
  parse_result parsed = host::options::parse_host_options(argc, argv);
  if (!parsed.ok) {
    std::fprintf(stderr, "vuly: %s (see vuly --help)\n", parsed.error.c_str());
    return 2;
  }
  const host_options& o = parsed.options;
  if (o.help) {
    host::options::print_help();
    return 0;
  }
  if (o.version) {
    std::printf("vuly %s\n", VULY_VERSION);
    return 0;
  }
  if (o.list_sources) {
    std::fprintf(stderr, "vuly: no capture devices: %s\n",
                 "the page lists its inputs once the microphone is allowed");
    return 0;
  }
  if (!o.record_keys.empty()) {
    std::fprintf(stderr, "vuly: --record-keys: not in the page (see vuly --help)\n");
    return 2;
  }

  if (o.data_dir) {
    std::fprintf(stderr, "vuly: --data-dir: not in the page, whose files are in its own folder (see vuly --help)\n");
    return 2;
  }

  std::string error;
  pc::machine::power_on();
  pc::sound_card::input input;
  if (!host::sources::open(o.source, host::setup::source_options(o), &input, &error)) {
    std::fprintf(stderr, "vuly: %s\n", error.c_str());
    return 2;
  }
  // --dir: a folder inside the page's own (the page makes it), where the
  // settings file and the exports go.
  const std::string screenshot = o.dir.empty() ? o.screenshot : host::folders::from_here(o.screenshot);
  std::string why;
  if (!o.dir.empty() && !host::folders::enter(o.dir, &why)) {
    std::fprintf(stderr, "vuly: --dir: %s\n", why.c_str());
    host::sources::close();
    return 2;
  }
  host::window::set_title(window_title(o.source));
  pc::sound_card::init(host::setup::card_config(o), input);
  pc::machine::drive_in_real_time(page_clock);

  stats_wanted = o.stats;
  torn_down = false;
  host::set_tear_down(tear_down);
  host::setup::start_session(o, screenshot);

  std::vector<char*> program_argv = host::setup::argument_list(parsed.program_args);
  int code = main_loop::vuly_main(int(program_argv.size() - 1), program_argv.data(), envp);
  if (host::failure::pending()) code = host::failure::exit_code();
  return tear_down(code);
}

}  // namespace

// The figures of --stats so far, for the page's tests (window.vuly.stats()).
extern "C" EMSCRIPTEN_KEEPALIVE const char* vuly_web_stats() {
  static char text[512];
  const host::stats::summary s = host::stats::summarise(pc::sound_card::recording_seconds(),
                                                        pc::sound_card::elapsed_seconds(),
                                                        pc::sound_card::input_wait_seconds());
  std::snprintf(text, sizeof text,
                "{\"blocks\":%llu,\"passes\":%llu,\"elapsedSeconds\":%.3f,\"blocksPerSecond\":%.2f,"
                "\"meanPassMs\":%.3f,\"worstPassMs\":%.3f,\"recordingFraction\":%.4f,"
                "\"soundToScreenMedianMs\":%.2f,\"live\":%s,\"inputWaitSeconds\":%.3f}",
                static_cast<unsigned long long>(s.blocks), static_cast<unsigned long long>(s.passes),
                s.elapsed_seconds, s.blocks_per_second, s.mean_pass_ms, s.worst_pass_ms,
                s.recording_fraction, s.sound_to_screen_median_ms, s.live ? "true" : "false",
                s.input_wait_seconds);
  return text;
}

int main(int argc, char** argv, char** envp) {
  const int code = run(argc, argv, envp);
  // An end before the tear-down was set up (a bad option, --help) is told here.
  if (!torn_down) host::web::ended(code);
  return code;
}
