// SPDX-License-Identifier: MIT
#include "launcher/launcher.h"

#include <SDL.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "capture/sb_dsp.h"
#include "platform/host/base/console.h"
#include "platform/host/base/folders.h"
#include "platform/host/base/printable.h"
#include "platform/host/base/stats.h"
#include "platform/host/bios/dos_host.h"
#include "platform/host/bios/host_setup.h"
#include "platform/host/linux/process/card_thread.h"
#include "platform/host/process/failure.h"
#include "platform/host/process/signals.h"
#include "platform/host/process/terminal.h"
#include "platform/host/session/host_options.h"
#include "platform/host/session/key_record.h"
#include "platform/host/sources/source.h"
#include "platform/host/window/display.h"
#include "platform/host/linux/window/message_box.h"
#include "platform/host/window/screenshot.h"
#include "platform/host/window/window.h"
#include "platform/pc/machine.h"
#include "platform/pc/sound_card.h"
#include "settings/settings.h"

namespace launcher {
namespace {

using host::options::host_options;
using host::options::parse_result;

const char version_line[] = "vuly " VULY_VERSION;

// The first line that told of a failure ending the run, for the message box.
std::string told;
bool headless_run = false;
bool box_done = false;

// Once, at the end: a failure whose line nobody may read (a launch from a menu)
// is shown in a box as well.
void show_failure(int code) {
  if (box_done) return;
  box_done = true;
  if (code != 0 && !told.empty() && host::message_box::wanted(headless_run))
    host::message_box::show(told);
}

// "vuly: LINE" on standard error.
void tell(const std::string& line) {
  std::fprintf(stderr, "vuly: %s\n", line.c_str());
  if (told.empty()) told = "vuly: " + line;
}

void tell_unwritten_output(int error) {
  tell(std::string("cannot write to standard output: ") + std::strerror(error));
}

// Output that could not be written (a full disk, a closed pipe) is a failure.
int output_written() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  tell_unwritten_output(errno ? errno : EIO);
  return 1;
}

// ---- Set-up and tear-down ---------------------------------------------------------

bool stats_wanted = false;
bool torn_down = false;

int tear_down(int code) {
  if (torn_down) return code;
  torn_down = true;
  host::display::shut_down();
  if (stats_wanted) {
    host::stats::summary s = host::stats::summarise(pc::sound_card::recording_seconds(),
                                                    pc::sound_card::elapsed_seconds(),
                                                    pc::sound_card::input_wait_seconds());
    if (pc::sound_card::wiring().present) s.card_rate_hz = pc::sound_card::rate();
    host::stats::print(stderr, s);
  }
  host::card_thread::stop();
  // SDL's video goes before the source, which may use SDL's audio.
  host::window::quit_video();
  host::sources::close();
  // The close may find that a live source the card asked for could not be had.
  if (host::failure::pending()) code = host::failure::exit_code();
  // What SDL keeps for the whole process (its hints, the libraries it loaded).
  if (!host::window::display_lost()) SDL_Quit();
  host::terminal::restore();
  // A live source whose open was under way when the program ended fails while
  // the card's thread is stopped: its line is printed, and it decides the code.
  if (code == 0 && host::failure::pending()) code = host::failure::exit_code();
  host::failure::print();
  if (told.empty() && host::failure::pending()) told = "vuly: " + host::failure::line();
  if (host::console::failure() != 0) {
    tell_unwritten_output(host::console::failure());
    if (code == 0) code = 1;
  }
  // A run whose screenshot or key record was asked for and not written whole
  // did not succeed (the record's line comes at exit).
  if (code == 0 && host::display::screenshot_failed()) code = 1;
  if (code == 0 && !host::key_record::failure().empty()) code = 1;
  if (host::window::display_lost()) {
    std::fflush(nullptr);
    _exit(code);
  }
  show_failure(code);
  return code;
}

// --exact-rate: the card is told only the time constant, which stands for a step
// of rates; the one the analyser meant is the rate it set, when that gives this
// time constant. Any other (the reset's A5h) is sampled as the DSP divides.
double exact_rate(uint8_t tc) {
  const int32_t set = core::settings.sample_rate;
  if (set > 0 && sb_dsp::time_constant(set) == tc) return double(set);
  return 1e6 / (256 - tc);
}

// ---- Sources --------------------------------------------------------------------

// The capture devices, one a line: the name, which capture:NAME takes (and so the
// description), and the description.
int list_sources() {
  // A Ctrl-Break ends a wait for a sound server that does not answer.
  host::signals::install();
  std::string why_none;
  bool unanswered = false;
  const std::vector<host::sources::capture_device> devices =
      host::sources::capture_devices(&why_none, &unanswered);
  if (unanswered) {
    tell("--list-sources: " + why_none);
    return 2;
  }
  if (devices.empty()) {
    std::fprintf(stderr, "vuly: no capture devices: %s\n", why_none.c_str());
    return 0;
  }
  size_t width = 0;
  for (const auto& d : devices) width = std::max(width, d.name.size());
  for (const auto& d : devices) {
    std::string line = d.name;
    if (!d.description.empty()) line += std::string(width - d.name.size() + 2, ' ') + d.description;
    if (d.is_default) line += "  (default)";
    std::printf("%s\n", line.c_str());
  }
  return output_written();
}

// "vuly — demo", "vuly — file: song.wav"; a live source gets its device's name
// once it is open.
std::string window_title(const std::string& source) {
  const std::string lead = "vuly \u2014 ";
  const size_t colon = source.find(':');
  const std::string kind = source.substr(0, colon);
  if ((kind == "file" || kind == "raw") && colon != std::string::npos) {
    const std::string path = source.substr(colon + 1);
    const size_t slash = path.rfind('/');
    return lead + kind + ": " + (slash == std::string::npos ? path : path.substr(slash + 1));
  }
  return lead + source;
}

// The window's title as the source names it, what a device that is gone adds,
// and the folder of --data-dir, which a menu launch shows nowhere else.
std::mutex title_mutex;
std::string source_title;
std::string folder_title;

void show_title(const std::string& title, const std::string& note) {
  std::lock_guard lock(title_mutex);
  if (!title.empty()) source_title = title;
  std::string shown = note.empty() ? source_title : source_title + " (" + note + ")";
  if (!folder_title.empty()) shown += " \u2014 files in " + folder_title;
  host::window::set_title(shown);
}

const char* home_folder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  const passwd* user = getpwuid(getuid());
  return user ? user->pw_dir : nullptr;
}

// The program's folder (--dir, --data-dir) becomes the current one; what the
// command line named there has been opened already, or made absolute. false
// with the line to print.
bool enter_program_folder(const host_options& o, std::string* error) {
  folder_title.clear();
  if (o.dir.empty() && !o.data_dir) return true;
  std::string folder = o.dir;
  if (o.data_dir) {
    folder = host::folders::data_folder(std::getenv("XDG_DATA_HOME"), home_folder());
    if (folder.empty())
      return *error = "--data-dir: neither XDG_DATA_HOME nor HOME names a folder", false;
    std::string why;
    if (!host::folders::make(folder, &why)) return *error = "--data-dir: " + why, false;
    std::fprintf(stderr, "vuly: files in %s\n", host::printable(folder, SIZE_MAX).c_str());
    folder_title = host::folders::shown(folder, home_folder());
  }
  std::string why;
  if (!host::folders::enter(folder, &why))
    return *error = (o.data_dir ? "--data-dir: " : "--dir: ") + why, false;
  return true;
}

// On the card's thread, at its first transfer.
void live_source_opened() {
  const std::string choice = host::sources::device_choice();
  if (!choice.empty()) std::fprintf(stderr, "vuly: %s\n", choice.c_str());
  const std::string device = host::sources::device_in_use();
  std::fprintf(stderr, "vuly: capturing from %s\n", device.c_str());
  show_title("vuly \u2014 capture: " + device, "");
}

// On the sound system's thread: the capture device or --play's output went away,
// or came back.
void device_changed(const std::string& line, const std::string& title_note) {
  std::fprintf(stderr, "vuly: %s\n", line.c_str());
  show_title("", title_note);
}
void live_source_failed(const std::string& line) { host::failure::report(line, 2); }
const host::sources::later_hooks live_hooks = {live_source_opened, live_source_failed};

int run_host(int argc, char** argv, char** envp) {
  // Our own SIGINT, SIGTERM and SIGHUP handlers are the Ctrl-Break: SDL, brought up for
  // the window or a capture device, must leave them alone.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  parse_result parsed = host::options::parse_host_options(argc, argv);
  if (!parsed.ok) {
    tell(parsed.error + " (see vuly --help)");
    return 2;
  }
  const host_options& o = parsed.options;
  if (o.help) {
    host::options::print_help();
    return output_written();
  }
  if (o.version) {
    std::printf("%s\n", version_line);
    return output_written();
  }
  if (o.list_sources) return list_sources();

  std::string error;
  if (!o.record_keys.empty() && !host::key_record::open(o.record_keys, o.keys_path, &error)) {
    tell("--record-keys=" + host::printable(o.record_keys) + ": " + error + " (see vuly --help)");
    return 2;
  }

  // The window opens when the program switches to the graphics mode, and a live
  // source when the card starts its first transfer: help, the console messages
  // and the window dump need neither a display nor a sound device.
  // Before anything that may wait (a file that is a FIFO), so that a signal finds
  // its handler whenever it comes.
  host::signals::install();
  pc::machine::power_on();
  pc::sound_card::input input;
  host::sources::set_device_hook(device_changed);
  const host::sources::open_options source_options = host::setup::source_options(o);
  const bool opened =
      host::sources::is_live(o.source)
          ? host::sources::open_later(o.source, source_options, live_hooks, &input, &error)
          : host::sources::open(o.source, source_options, &input, &error);
  if (!opened) {
    tell(error);
    return 2;
  }
  // The screenshot is written at the end, from the program's folder: where that
  // is another, its path is taken from here, and its messages name it so.
  const bool moves = !o.dir.empty() || o.data_dir;
  const std::string screenshot = moves ? host::folders::from_here(o.screenshot) : o.screenshot;
  if (!enter_program_folder(o, &error)) {
    std::fprintf(stderr, "vuly: %s\n", error.c_str());
    host::sources::close();
    return 2;
  }
  show_title(window_title(o.source), "");
  pc::sound_card::config card = host::setup::card_config(o);
  if (o.exact_rate) card.rate_of_time_constant = exact_rate;
  pc::sound_card::init(card, input);
  host::card_thread::start();  // the wall clock drives the PC; in real time, the card's pacing

  stats_wanted = o.stats;
  torn_down = false;
  host::set_tear_down(tear_down);
  host::terminal::enter_raw();
  host::setup::start_session(o, screenshot);

  std::vector<char*> program_argv = host::setup::argument_list(parsed.program_args);
  int code = main_loop::vuly_main(int(program_argv.size() - 1), program_argv.data(), envp);

  if (host::failure::pending()) code = host::failure::exit_code();
  return tear_down(code);
}

}  // namespace

int run(int argc, char** argv, char** envp) {
  told.clear();
  box_done = false;
  // --headless takes no value, so that it is known even when the options are not.
  headless_run = false;
  for (int i = 1; i < argc; ++i)
    headless_run = headless_run || (argv[i] && std::strcmp(argv[i], "--headless") == 0);
  const int code = run_host(argc, argv, envp);
  show_failure(code);
  return code;
}

}  // namespace launcher
