/*
 * Turns the command line into a running analyser and an exit code. Arguments that begin with "--"
 * are looked up in a table whose setters fill the host options; the others go on to the analyser
 * in their order. The run then brings up signals, machine, source, card, terminal, screen and
 * keyboard, and calls the analyser's main function on the same thread. One tear-down function,
 * registered with the host and also called at the normal end, undoes this in a fixed order and
 * settles the exit code. Setters and start-up steps report failure by returning false with a
 * reason, and a refused command line or a source that does not open ends with code 2.
 */
#include "platform/launcher.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/main_loop.h"
#include "platform/host/card_thread.h"
#include "platform/host/display.h"
#include "platform/host/dos_host.h"
#include "platform/host/failure.h"
#include "platform/host/files.h"
#include "platform/host/key_record.h"
#include "platform/host/key_script.h"
#include "platform/host/keyboard.h"
#include "platform/host/printable.h"
#include "platform/host/screenshot.h"
#include "platform/host/signals.h"
#include "platform/host/sources/source.h"
#include "platform/host/stats.h"
#include "platform/host/terminal.h"
#include "platform/host/window.h"
#include "platform/pc/machine.h"
#include "platform/pc/sound_card.h"

namespace launcher {
namespace {

const char version_line[] = "vuly " VULY_VERSION;

// A decimal number without sign or blanks, within [low, high].
bool parse_decimal(const std::string& text, long low, long high, long* value) {
  // Nine digits are at most 999999999, which fits even a 32-bit long, so the loop below cannot
  // overflow. Leading zeros count towards the nine.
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

// Hexadecimal digits in either case, without a prefix: "220" gives 2, then 34, then 544, which is
// 220h, while "0x22" is refused at the x. Four digits at most keep the value within FFFFh.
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

// A key script is typed, not a book: a larger file is not what was meant.
constexpr uint64_t largest_keys_file = 1 << 20;

// A whole regular file of at most `largest` bytes; false with the reason. A FIFO
// or a device is refused without waiting for it to open.
bool read_text_file(const std::string& path, uint64_t largest, std::string* text,
                    std::string* why) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  struct stat st{};
  // Asked of the open descriptor, not of the path, so the file that was checked is the file that
  // is read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *why = "not a regular file";
    return false;
  }
  std::string data;
  char chunk[4096];
  ssize_t n = 0;
  // Ends at the end of the file (n is 0), at a read error (n is negative) or once data has passed
  // the limit, by at most one chunk. The tests below rely on what n and data hold here. A file of
  // exactly the largest size still passes, since the next read returns 0.
  while (data.size() <= largest && (n = read(fd, chunk, sizeof chunk)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    data.append(chunk, size_t(n));
  }
  close(fd);
  if (n < 0) {
    *why = "cannot be read";
    return false;
  }
  // The message counts in whole MiB, rounded down: a limit of 1048576 bytes reads "1 MiB", and one
  // below that would read "0 MiB".
  if (data.size() > largest) {
    *why = "larger than " + std::to_string(largest >> 20) + " MiB";
    return false;
  }
  *text = std::move(data);
  return true;
}

using setter = bool (*)(const std::string& value, host_options* o, std::string* why);

// One host option. The setter gets the text after the equals sign, or an empty string for a flag,
// and stores it in the options; on false it must have put the reason in why, which
// parse_host_options shows after the argument.
struct option {
  const char* name;
  const char* value;  // the value's placeholder; nullptr: a flag, which takes none
  setter set;
  const char* help;
};

// The card takes 16 ports from its base, which must all lie below 10000h.
constexpr unsigned long highest_card_port = 0xFFF0;

// Both the parser and the help text walk this table, so a new entry is accepted and listed at
// once, in the order given here. An option given twice runs its setter twice, and the later value
// stands.
const option options[] = {
    {"--source", "SOURCE",
     [](const std::string& v, host_options* o, std::string* why) {
       // The comma operator: the reason is assigned first, then false is returned. The flags below
       // use the value of the assignment itself, true, as their result.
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
       // The last of --keys and --keys-file wins, so the path of an earlier script file must not
       // outlive its text.
       o->keys_path.clear();
       return o->have_keys = true;
     },
     "keys to type: q Enter Esc Left F1 Ctrl-A \"TEXT\", @N (after N more blocks), wait:MS, Break"},
    {"--keys-file", "PATH",
     [](const std::string& v, host_options* o, std::string* why) {
       // The file is read while the options are parsed, and o->keys is replaced only when the
       // whole read succeeded.
       if (!read_text_file(v, largest_keys_file, &o->keys, why)) return false;
       o->keys_path = v;
       return o->have_keys = true;
     },
     "the same, read from a file"},
    {"--record-keys", "FILE",
     [](const std::string& v, host_options* o, std::string* why) {
       if (v.empty()) return *why = "names no file", false;
       o->record_keys = v;
       return true;
     },
     "write every key the analyser reads to FILE (replaced), a key script that replays the run"},
    {"--play", nullptr, [](const std::string&, host_options* o, std::string*) { return o->play = true; },
     "play a file, raw or generated source on the sound output as the card hears it"},
    {"--screenshot", "PATH",
     [](const std::string& v, host_options* o, std::string* why) {
       if (host::screenshot::format_of(v) == host::screenshot::format::unknown)
         return *why = "the name must end in .png or .ppm", false;
       // Found out now rather than after the whole run.
       std::string cannot;
       if (!host::files::writable(v, &cannot)) return *why = host::printable(cannot), false;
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
       // The highest base, FFF0h, covers the ports FFF0h to FFFFh; with that limit the cast to 16
       // bits below loses nothing.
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

// The left column is the name with its placeholder, such as --scale=N, padded to 20 characters; a
// longer one would push its help text to the right.
void print_help() {
  std::printf("Usage: vuly [HOST OPTIONS] [SETTINGS-FILE] [SWITCHES]\n");
  for (const option& opt : options) {
    std::string left = opt.name;
    if (opt.value) left += std::string("=") + opt.value;
    std::printf("  %-20s %s\n", left.c_str(), opt.help);
  }
  std::printf("The analyser's own switches: vuly -?\n");
}

// Output that could not be written (a full disk, a closed pipe) is a failure.
int output_written() {
  // The flush brings out errors of text still buffered; ferror remembers a write that failed
  // earlier, when the last flush itself may succeed.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "vuly: cannot write to standard output: %s\n",
               std::strerror(errno ? errno : EIO));
  return 1;
}

// The analyser counts its arguments in 16 bits, its name included.
constexpr size_t most_program_args = INT16_MAX;

// ---- Set-up and tear-down ---------------------------------------------------------

bool stats_wanted = false;
// tear_down is registered as a plain function that gets just the exit code, so what else it needs
// to know is kept here and set by run before it is registered.
bool torn_down = false;

// Takes the run down and returns the exit code, changed from 0 to 1 if the screenshot failed. The
// flag is set before any of the work, so a second call, even one made from within the first,
// returns its code at once.
int tear_down(int code) {
  if (torn_down) return code;
  torn_down = true;
  // First, because closing the screen may still write the screenshot, and its outcome is needed
  // for the exit code below.
  host::display::shut_down();
  if (stats_wanted)
    host::stats::print(stderr, host::stats::summarise(pc::sound_card::recording_seconds(),
                                                      pc::sound_card::elapsed_seconds(),
                                                      pc::sound_card::input_wait_seconds()));
  // Reached with --fast too, where run did not start the thread, so stopping must do no harm then.
  host::card_thread::stop();
  // SDL's video goes before the source, which may use SDL's audio.
  host::window::quit_video();
  host::sources::close();
  // What SDL keeps for the whole process (its hints, the libraries it loaded).
  if (!host::window::display_lost()) SDL_Quit();
  // The terminal leaves raw mode before the failure is printed, so that the message comes out with
  // normal line handling.
  host::terminal::restore();
  host::failure::print();
  // A run whose screenshot was asked for and not written did not succeed.
  if (code == 0 && host::display::screenshot_failed()) code = 1;
  if (host::window::display_lost()) {
    // _exit does not flush the stdio buffers, so this must be done by hand or buffered output
    // would be lost. In this case the function does not return to its caller.
    std::fflush(nullptr);
    _exit(code);
  }
  return code;
}

// ---- Sources --------------------------------------------------------------------

// The capture devices, one a line: the name, which capture:NAME takes (and so the
// description), and the description.
int list_sources() {
  std::string why_none;
  const std::vector<host::sources::capture_device> devices = host::sources::capture_devices(&why_none);
  if (devices.empty()) {
    std::fprintf(stderr, "vuly: no capture devices: %s\n", why_none.c_str());
    // Having no devices is an answer, not an error: the reason goes to standard error, standard
    // output stays empty and the code is 0.
    return 0;
  }
  size_t width = 0;
  for (const auto& d : devices) width = std::max(width, d.name.size());
  for (const auto& d : devices) {
    std::string line = d.name;
    // Lines the descriptions up two blanks after the longest name: with a longest name of 7 bytes,
    // a name of 2 is followed by 7 - 2 + 2 = 7 blanks. Widths are bytes, not characters.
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

// On the card's thread, at its first transfer.
void live_source_opened() {
  const std::string device = host::sources::device_in_use();
  std::fprintf(stderr, "vuly: capturing from %s\n", device.c_str());
  host::window::set_title("vuly \u2014 capture: " + device);
}
// The source fails after run has started the card, too late for run to return 2 itself; the
// pending failure brings that code to the end of run instead.
void live_source_failed(const std::string& line) { host::failure::report(line, 2); }
const host::sources::later_hooks live_hooks = {live_source_opened, live_source_failed};

}  // namespace

// Splits the arguments, applies the host options and then checks them together. ok is set just
// before the last return, so each refusal leaves with the error text and without it. A lone "--"
// is no separator here: it is looked up like an option and refused as unknown.
parse_result parse_host_options(int argc, const char* const* argv) {
  parse_result result;
  const auto refuse = [&result](const std::string& why) {
    result.error = host::printable(why, SIZE_MAX);
    return result;
  };
  result.program_args.push_back(argc > 0 && argv[0] ? argv[0] : "vuly");
  std::string keys_option;  // the option that gave the script, for its errors
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    // rfind from position 0 can match only at the start, so this asks whether the argument begins
    // with two dashes. Switches with a single dash, such as -?, go to the analyser.
    if (arg.rfind("--", 0) != 0) {
      result.program_args.push_back(arg);
      continue;
    }
    // The first equals sign divides name and value, so a value may hold more of them:
    // --source=file:a=b.wav gives the value file:a=b.wav.
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const option* found = nullptr;
    for (const option& opt : options)
      if (name == opt.name) found = &opt;
    const std::string shown = host::printable(arg);
    if (!found) return refuse("unknown option " + shown);
    if (found->value && equals == std::string::npos)
      return refuse(name + " needs a value: " + name + "=" + found->value);
    if (!found->value && equals != std::string::npos)
      return refuse(shown + ": " + name + " takes no value");
    // "--source=" counts as having a value, an empty one; whether that will do is for the setter
    // to say. --source refuses it, while --keys takes it as an empty script.
    const std::string value = equals == std::string::npos ? "" : arg.substr(equals + 1);
    std::string why;
    if (!found->set(value, &result.options, &why)) return refuse(shown + ": " + why);
    // Follows the same last-one-wins order as the setters, so an error in the script is blamed on
    // the option that supplied it. For a file the whole argument is shown, path included; for
    // --keys the name is enough.
    if (name == "--keys") keys_option = name;
    if (name == "--keys-file") keys_option = shown;
  }
  // The list includes the name, so 32767 entries are allowed and the message speaks of 32766
  // arguments.
  if (result.program_args.size() > most_program_args)
    return refuse(std::to_string(result.program_args.size() - 1) +
                  " arguments for the analyser, which takes at most " +
                  std::to_string(most_program_args - 1));

  const host_options& o = result.options;
  // A trial parse, so that a bad script is refused before anything has been started. The tokens
  // are dropped, and run parses the same text again for the keyboard.
  if (o.have_keys) {
    std::vector<host::key_script::token> tokens;
    std::string why;
    if (!host::key_script::parse(o.keys, &tokens, &why)) return refuse(keys_option + ": " + why);
  }
  // Combinations are checked after the loop because the options may come in any order: --fast may
  // stand before the --source it conflicts with.
  if (o.fast && host::sources::is_live(o.source))
    return refuse("--fast: the live source " + host::printable(o.source) + " runs on the wall clock");
  if (o.play && o.fast)
    return refuse("--play: with --fast the card runs faster than the sound could be played");
  if (o.play && host::sources::is_live(o.source))
    return refuse("--play: the live source " + host::printable(o.source) +
                  " is heard where it comes from");
  result.ok = true;
  return result;
}

// Does the whole run and returns the process's exit code. The returns before tear_down is
// registered skip it, so whatever needs undoing by tear_down should be started with that in mind.
int run(int argc, char** argv, char** envp) {
  // Our own SIGINT, SIGTERM and SIGHUP handlers are the Ctrl-Break: SDL, brought up for
  // the window or a capture device, must leave them alone.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  parse_result parsed = parse_host_options(argc, argv);
  if (!parsed.ok) {
    std::fprintf(stderr, "vuly: %s (see vuly --help)\n", parsed.error.c_str());
    return 2;
  }
  const host_options& o = parsed.options;
  // Reached only when the whole command line was accepted, so --help beside a wrong option gives
  // the error. Of several, --help goes before --version, and that before --list-sources.
  if (o.help) {
    print_help();
    return output_written();
  }
  if (o.version) {
    std::printf("%s\n", version_line);
    return output_written();
  }
  if (o.list_sources) return list_sources();

  std::string error;
  if (!o.record_keys.empty() && !host::key_record::open(o.record_keys, o.keys_path, &error)) {
    std::fprintf(stderr, "vuly: %s (see vuly --help)\n",
                 ("--record-keys=" + host::printable(o.record_keys) + ": " + host::printable(error)).c_str());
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
  host::sources::open_options source_options;
  source_options.loop = o.loop;
  source_options.fast = o.fast;
  source_options.until_end = o.until_end;
  source_options.play = o.play;
  // A live source is only prepared here, and its device reports through live_hooks later; other
  // sources are opened now, so a missing file ends the run before the screen or the terminal is
  // touched.
  const bool opened =
      host::sources::is_live(o.source)
          ? host::sources::open_later(o.source, source_options, live_hooks, &input, &error)
          : host::sources::open(o.source, source_options, &input, &error);
  if (!opened) {
    std::fprintf(stderr, "vuly: %s\n", error.c_str());
    return 2;
  }
  // Set before the card's thread starts, so that the device name which live_source_opened puts in
  // the title later is not overwritten by this one.
  host::window::set_title(window_title(o.source));
  pc::sound_card::config card;
  card.present = !o.no_card;
  card.base = o.card_port;
  card.dma = o.card_dma;
  card.irq = o.card_irq;
  card.fast = o.fast;
  pc::sound_card::init(card, input);
  if (!o.fast) host::card_thread::start();

  host::keyboard::config keys;
  keys.headless = o.headless;
  keys.fast = o.fast;
  keys.have_script = o.have_keys;
  // The result is not looked at because the same text already passed parse_host_options; a change
  // to o.keys in between would break that.
  if (o.have_keys) host::key_script::parse(o.keys, &keys.script, &error);
  host::display::config screen;
  screen.headless = o.headless;
  screen.scale = o.scale;
  screen.screenshot = o.screenshot;

  stats_wanted = o.stats;
  // Cleared for each run, since a flag left from an earlier run in the same process would turn
  // this one's tear-down into nothing.
  torn_down = false;
  // Registered before the terminal goes raw, so that the host already has the function that
  // restores it when that happens.
  host::set_tear_down(tear_down);
  host::terminal::enter_raw();
  host::display::configure(screen);
  host::keyboard::configure(keys);
  host::stats::start();

  // The analyser gets a DOS-style argument list of its own, element 0 its name.
  std::vector<char*> program_argv;
  // These pointers lead into the strings of parsed.program_args, so that vector must stay alive
  // and unchanged while the analyser runs. The null pointer after the last one ends the list as in
  // main's argv, and the count passed below leaves it out.
  for (std::string& arg : parsed.program_args) program_argv.push_back(arg.data());
  program_argv.push_back(nullptr);
  int code = main_loop::vuly_main(int(program_argv.size() - 1), program_argv.data(), envp);

  // A failure reported by the host outranks the code the analyser returned, and must be read
  // before tear_down, which takes the code as its argument.
  if (host::failure::pending()) code = host::failure::exit_code();
  return tear_down(code);
}

}  // namespace launcher
