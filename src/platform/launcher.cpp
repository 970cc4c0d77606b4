#include "platform/launcher.h"

#include <SDL.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/main_loop.h"
#include "platform/host/display.h"
#include "platform/host/dos_host.h"
#include "platform/host/key_script.h"
#include "platform/host/keyboard.h"
#include "platform/host/screenshot.h"
#include "platform/host/sources/source.h"
#include "platform/host/stats.h"
#include "platform/host/terminal.h"
#include "platform/host/window.h"
#include "platform/pc/machine.h"
#include "platform/pc/sound_card.h"

namespace launcher {
namespace {

const char version_line[] = "vuly 4.0";

// A decimal number without sign or blanks, within [low, high].
bool parse_decimal(const std::string& text, long low, long high, long* value) {
  if (text.empty() || text.size() > 9) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < low || v > high) return false;
  *value = v;
  return true;
}

bool parse_hex(const std::string& text, unsigned long high, unsigned long* value) {
  if (text.empty() || text.size() > 4) return false;
  unsigned long v = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    v = v * 16 + unsigned(digit);
  }
  if (v > high) return false;
  *value = v;
  return true;
}

// A whole regular file; false with the reason.
bool read_text_file(const std::string& path, std::string* text, std::string* why) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    *why = std::strerror(errno);
    return false;
  }
  struct stat st{};
  if (fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(in);
    *why = "not a regular file";
    return false;
  }
  std::string data;
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) data.append(chunk, n);
  const bool failed = std::ferror(in);
  std::fclose(in);
  if (failed) {
    *why = "cannot be read";
    return false;
  }
  *text = std::move(data);
  return true;
}

using setter = bool (*)(const std::string& value, host_options* o, std::string* why);

struct option {
  const char* name;
  const char* value;  // the value's placeholder; nullptr: a flag, which takes none
  setter set;
  const char* help;
};

// The card takes 16 ports from its base, which must all lie below 10000h.
constexpr unsigned long highest_card_port = 0xFFF0;

const option options[] = {
    {"--source", "SOURCE",
     [](const std::string& v, host_options* o, std::string* why) {
       if (v.empty()) return *why = "names no source", false;
       o->source = v;
       return true;
     },
     "what the card's input hears: capture, capture:NAME, file:PATH, raw:PATH, "
     "tone:FREQ[,LEVEL], noise[,LEVEL], sweep:F1-F2[,SECONDS], demo, silence (default capture)"},
    {"--fast", nullptr, [](const std::string&, host_options* o, std::string*) { return o->fast = true; },
     "the card completes each block as soon as it is started (file, raw and generated sources)"},
    {"--loop", nullptr, [](const std::string&, host_options* o, std::string*) { return o->loop = true; },
     "a file or raw source starts again at its end"},
    {"--until-end", nullptr,
     [](const std::string&, host_options* o, std::string*) { return o->until_end = true; },
     "at the end of a file or raw source, Ctrl-Break"},
    {"--headless", nullptr,
     [](const std::string&, host_options* o, std::string*) { return o->headless = true; },
     "no window: the screen is in memory only, keys come from --keys"},
    {"--keys", "SCRIPT",
     [](const std::string& v, host_options* o, std::string*) {
       o->keys = v;
       return o->have_keys = true;
     },
     "keys to type: q Enter Esc Left F1 Ctrl-A \"TEXT\", @N (after N more blocks), wait:MS, Break"},
    {"--keys-file", "PATH",
     [](const std::string& v, host_options* o, std::string* why) {
       if (!read_text_file(v, &o->keys, why)) return false;
       return o->have_keys = true;
     },
     "the same, read from a file"},
    {"--screenshot", "PATH",
     [](const std::string& v, host_options* o, std::string* why) {
       if (host::screenshot::format_of(v) == host::screenshot::format::unknown)
         return *why = "the name must end in .png or .ppm", false;
       o->screenshot = v;
       return true;
     },
     "at shut-down, write the screen to PATH: PNG for .png, binary PPM for .ppm"},
    {"--scale", "N",
     [](const std::string& v, host_options* o, std::string* why) {
       long n = 0;
       if (!parse_decimal(v, 1, 8, &n)) return *why = "the scale is a whole number from 1 to 8", false;
       o->scale = int(n);
       return true;
     },
     "window scale 1 to 8 (default: the largest that fits the display, at most 3)"},
    {"--card-port", "HEX",
     [](const std::string& v, host_options* o, std::string* why) {
       unsigned long port = 0;
       if (!parse_hex(v, highest_card_port, &port))
         return *why = "the port is hexadecimal, 0 to FFF0", false;
       o->card_port = uint16_t(port);
       return true;
     },
     "the base port at which the card answers (default 220)"},
    {"--card-dma", "N",
     [](const std::string& v, host_options* o, std::string* why) {
       long n = 0;
       if (!parse_decimal(v, 0, 3, &n)) return *why = "the DMA channel is 0 to 3", false;
       o->card_dma = int(n);
       return true;
     },
     "the DMA channel the card is wired to (default 1)"},
    {"--card-irq", "N",
     [](const std::string& v, host_options* o, std::string* why) {
       long n = 0;
       if (!parse_decimal(v, 0, 7, &n)) return *why = "the IRQ line is 0 to 7", false;
       o->card_irq = int(n);
       return true;
     },
     "the IRQ line the card is wired to (default 5)"},
    {"--no-card", nullptr,
     [](const std::string&, host_options* o, std::string*) { return o->no_card = true; },
     "no card at all: nothing answers at any base port"},
    {"--stats", nullptr, [](const std::string&, host_options* o, std::string*) { return o->stats = true; },
     "at exit, blocks, passes, timing and the card's recording time on standard error"},
    {"--list-sources", nullptr,
     [](const std::string&, host_options* o, std::string*) { return o->list_sources = true; },
     "list the live capture devices and exit"},
    {"--help", nullptr, [](const std::string&, host_options* o, std::string*) { return o->help = true; },
     "this list"},
    {"--version", nullptr,
     [](const std::string&, host_options* o, std::string*) { return o->version = true; },
     "the version"},
};

void print_help() {
  std::printf("Usage: vuly [HOST OPTIONS] [SETTINGS-FILE] [SWITCHES]\n");
  for (const option& opt : options) {
    std::string left = opt.name;
    if (opt.value) left += std::string("=") + opt.value;
    std::printf("  %-20s %s\n", left.c_str(), opt.help);
  }
  std::printf("The analyser's own switches: vuly -?\n");
}

// Control characters of an argument shown as escapes, so that a refusal stays
// one line whatever the argument holds.
std::string one_line(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) {
      out += c;
      continue;
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02X", u);
    out += escape;
  }
  return out;
}

// ---- Set-up and tear-down ---------------------------------------------------------

bool stats_wanted = false;
bool torn_down = false;

void tear_down(int) {
  if (torn_down) return;
  torn_down = true;
  host::display::shut_down();
  if (stats_wanted)
    host::stats::print(stderr, host::stats::summarise(pc::sound_card::recording_seconds(),
                                                      pc::sound_card::elapsed_seconds(),
                                                      pc::sound_card::input_wait_seconds()));
  pc::sound_card::shutdown();
  // SDL's video goes before the source, which may use SDL's audio.
  host::window::quit_video();
  host::sources::close();
  host::terminal::restore();
}

// SIGINT and SIGTERM are Ctrl-Break: the program ends at its next loop test. A
// program that has not ended a while after one (a card wired to another channel
// than the program's never completes a block, and the loop waits for it) is
// stopped by the next: the terminal put back, exit code 1.
constexpr int64_t break_patience_ns = 2'000'000'000;
std::atomic<int64_t> first_break_ns{0};

void on_break_signal(int) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const int64_t now_ns = int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  int64_t first = 0;
  if (!first_break_ns.compare_exchange_strong(first, now_ns) &&
      now_ns - first >= break_patience_ns) {
    host::terminal::restore();
    static const char message[] = "vuly: Ctrl-Break was not answered; stopped\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    _exit(1);
  }
  host::request_break();
}

// A crash, a hang-up or a broken pipe ends the process where it stands: the
// terminal is put back first, then the signal does what it would have done.
void on_fatal_signal(int number) {
  host::terminal::restore();
  raise(number);
}

// Ctrl-Z: the shell gets its terminal back while the program is stopped.
void on_stop_signal(int number) {
  host::terminal::restore();
  struct sigaction dflt{};
  dflt.sa_handler = SIG_DFL;
  sigaction(number, &dflt, nullptr);
  raise(number);
  // Continued: back in the foreground, raw again.
  struct sigaction again{};
  again.sa_handler = on_stop_signal;
  again.sa_flags = SA_NODEFER | SA_RESTART;
  sigaction(number, &again, nullptr);
  host::terminal::enter_raw();
}

void install_signal_handlers() {
  struct sigaction brk{};
  brk.sa_handler = on_break_signal;
  brk.sa_flags = SA_RESTART;
  sigemptyset(&brk.sa_mask);
  sigaction(SIGINT, &brk, nullptr);
  sigaction(SIGTERM, &brk, nullptr);

  struct sigaction fatal{};
  fatal.sa_handler = on_fatal_signal;
  fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&fatal.sa_mask);
  for (int number : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT, SIGHUP, SIGPIPE})
    sigaction(number, &fatal, nullptr);

  struct sigaction stop{};
  stop.sa_handler = on_stop_signal;
  stop.sa_flags = SA_NODEFER | SA_RESTART;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
}

}  // namespace

parse_result parse_host_options(int argc, const char* const* argv) {
  parse_result result;
  const auto refuse = [&result](const std::string& why) {
    result.error = one_line(why);
    return result;
  };
  result.program_args.push_back(argc > 0 && argv[0] ? argv[0] : "vuly");
  std::string keys_option;  // the option that gave the script, for its errors
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    if (arg.rfind("--", 0) != 0) {
      result.program_args.push_back(arg);
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const option* found = nullptr;
    for (const option& opt : options)
      if (name == opt.name) found = &opt;
    if (!found) return refuse("unknown option " + arg);
    if (found->value && equals == std::string::npos)
      return refuse(name + " needs a value: " + name + "=" + found->value);
    if (!found->value && equals != std::string::npos)
      return refuse(arg + ": " + name + " takes no value");
    const std::string value = equals == std::string::npos ? "" : arg.substr(equals + 1);
    std::string why;
    if (!found->set(value, &result.options, &why)) return refuse(arg + ": " + why);
    if (name == "--keys") keys_option = name;
    if (name == "--keys-file") keys_option = arg;
  }

  const host_options& o = result.options;
  if (o.have_keys) {
    std::vector<host::key_script::token> tokens;
    std::string why;
    if (!host::key_script::parse(o.keys, &tokens, &why)) return refuse(keys_option + ": " + why);
  }
  if (o.fast && host::sources::is_live(o.source))
    return refuse("--fast: the live source " + o.source + " runs on the wall clock");
  result.ok = true;
  return result;
}

int run(int argc, char** argv, char** envp) {
  // Our own SIGINT and SIGTERM handlers are the Ctrl-Break: SDL, brought up for
  // the window or a capture device, must leave them alone.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  parse_result parsed = parse_host_options(argc, argv);
  if (!parsed.ok) {
    std::fprintf(stderr, "vuly: %s (see vuly --help)\n", parsed.error.c_str());
    return 2;
  }
  const host_options& o = parsed.options;
  if (o.help) {
    print_help();
    return 0;
  }
  if (o.version) {
    std::printf("%s\n", version_line);
    return 0;
  }
  if (o.list_sources) {
    for (const std::string& name : host::sources::capture_devices()) std::printf("%s\n", name.c_str());
    return 0;
  }

  std::string error;
  if (!o.headless && !host::window::init_video(&error)) {
    std::fprintf(stderr, "vuly: no display for the window (%s); try --headless\n", error.c_str());
    return 2;
  }

  pc::machine::power_on();
  pc::sound_card::input input;
  host::sources::open_options source_options;
  source_options.loop = o.loop;
  source_options.fast = o.fast;
  source_options.until_end = o.until_end;
  if (!host::sources::open(o.source, source_options, &input, &error)) {
    std::fprintf(stderr, "vuly: %s\n", error.c_str());
    host::window::quit_video();
    return 2;
  }
  pc::sound_card::config card;
  card.present = !o.no_card;
  card.base = o.card_port;
  card.dma = o.card_dma;
  card.irq = o.card_irq;
  card.fast = o.fast;
  pc::sound_card::init(card, input);

  host::keyboard::config keys;
  keys.headless = o.headless;
  keys.fast = o.fast;
  keys.have_script = o.have_keys;
  if (o.have_keys) host::key_script::parse(o.keys, &keys.script, &error);
  host::display::config screen;
  screen.headless = o.headless;
  screen.scale = o.scale;
  screen.screenshot = o.screenshot;

  stats_wanted = o.stats;
  torn_down = false;
  host::set_tear_down(tear_down);
  install_signal_handlers();
  host::terminal::enter_raw();
  host::display::configure(screen);
  host::keyboard::configure(keys);
  host::stats::start();

  // The analyser gets a DOS-style argument list of its own, element 0 its name.
  std::vector<char*> program_argv;
  for (std::string& arg : parsed.program_args) program_argv.push_back(arg.data());
  program_argv.push_back(nullptr);
  const int code = main_loop::vuly_main(int(program_argv.size() - 1), program_argv.data(), envp);

  tear_down(code);
  return code;
}

}  // namespace launcher
