// SPDX-License-Identifier: MIT
#include "platform/host/session/host_options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/host/base/files.h"
#include "platform/host/base/printable.h"
#include "platform/host/session/key_script.h"
#include "platform/host/sources/source.h"
#include "platform/host/window/screenshot.h"

namespace host::options {
namespace {

// A decimal number without sign or blanks, within [low, high].
bool parse_decimal(const std::string& text, long low, long high, long* value) {
  // Nine digits at most keep v at 999999999 or below, so it cannot overflow even a 32-bit long.
  // Leading zeros count towards the nine. *value is written only on success, so a refused text
  // leaves the caller's number as it was.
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

// One to four hexadecimal digits in either case, without a prefix: "220" becomes 2 * 256 + 2 * 16
// + 0 = 544, while "0x22" is refused at its x and "0x220" for its length. Four digits cannot
// exceed FFFFh; `high` may narrow that further.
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
  // The type is asked of the open descriptor, not of the path, so the file that was checked is the
  // one read below.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *why = "not a regular file";
    return false;
  }
  std::string data;
  char chunk[4096];
  ssize_t n = 0;
  // The size is counted while reading, and the loop ends with the chunk that goes past `largest`,
  // so data never holds more than `largest` plus 4096 bytes. An interrupted read adds nothing and
  // is tried again. After the loop n is negative only if a read failed: it is 0 at the end of the
  // file and positive when the limit stopped the loop.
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
  // A file of exactly `largest` bytes is still accepted; one byte more is refused. For the key
  // script's limit of 1 << 20 the message says 1 MiB.
  if (data.size() > largest) {
    *why = "larger than " + std::to_string(largest >> 20) + " MiB";
    return false;
  }
  *text = std::move(data);
  return true;
}

using setter = bool (*)(const std::string& value, host_options* o, std::string* why);

// One row of the table below. The name includes its dashes, and `value` also decides whether
// parse_host_options() demands or refuses an "=". A setter stores the value in the options and
// returns true, or returns false after putting the reason into *why; being a plain function
// pointer, it can capture nothing.
struct option {
  const char* name;
  const char* value;  // the value's placeholder; nullptr: a flag, which takes none
  setter set;
  const char* help;
};

// The card takes 16 ports from its base, which must all lie below 10000h.
constexpr unsigned long highest_card_port = 0xFFF0;

// Parsing looks options up here and print_help() lists them in this order, so a new row is enough
// for both. Flag setters return the assignment itself, which stores true and reports success in
// one step. In `return *why = "...", false` the comma operator stores the reason first and then
// yields false.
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
       // --keys and --keys-file replace each other's script, so the last one given counts;
       // clearing the path keeps it from naming a file whose script was replaced. The text is only
       // stored here and checked after all options are read. An empty value is a valid script
       // without keys, which is why have_keys exists beside the text.
       o->keys = v;
       o->keys_path.clear();
       return o->have_keys = true;
     },
     "keys to type: q Enter Esc Left F1 Ctrl-A \"TEXT\", @N (after N more blocks), wait:MS, Break"},
    {"--keys-file", "PATH",
     [](const std::string& v, host_options* o, std::string* why) {
       // The file is read while the options are parsed, so a relative path is looked up from the
       // folder current at that moment. On failure neither keys nor keys_path changes.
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
       // Found out now rather than after the whole run. The reason has its name
       // cut to fit already, and is itself never cut.
       if (!host::files::writable(v, why)) return false;
       o->screenshot = v;
       return true;
     },
     "at shut-down, write the screen to PATH: PNG for .png, binary PPM for .ppm"},
    {"--dir", "PATH",
     [](const std::string& v, host_options* o, std::string* why) {
       if (v.empty()) return *why = "names no folder", false;
       // A folder mistyped is refused rather than made: files would go to a
       // place the user does not know of.
       struct stat st{};
       if (stat(v.c_str(), &st) != 0) return *why = std::strerror(errno), false;
       if (!S_ISDIR(st.st_mode)) return *why = "not a folder", false;
       // On a folder, X_OK asks for the permission to enter it. Whether files can be created there
       // is not tested.
       if (access(v.c_str(), X_OK) != 0) return *why = std::strerror(errno), false;
       o->dir = v;
       // --dir and --data-dir cancel each other, so the later one wins: after `--data-dir
       // --dir=/tmp` dir is "/tmp" and data_dir is false.
       o->data_dir = false;
       return true;
     },
     "the program's folder, which must exist: the settings file, exports and F12 screenshots "
     "(default the current one)"},
    {"--data-dir", nullptr,
     [](const std::string&, host_options* o, std::string*) {
       o->dir.clear();
       return o->data_dir = true;
     },
     "the program's folder is vuly's own under the user's data folder, made when missing: "
     "$XDG_DATA_HOME/vuly or ~/.local/share/vuly (the menu entry's)"},
    {"--scale", "N",
     [](const std::string& v, host_options* o, std::string* why) {
       long n = 0;
       // 0 is refused because it is the field's default and means that the scale is chosen to fit
       // the display.
       if (!parse_decimal(v, 1, 8, &n)) return *why = "the scale is a whole number from 1 to 8", false;
       o->scale = int(n);
       return true;
     },
     "window scale 1 to 8 (default: the largest that fits the display, at most 3)"},
    {"--card-port", "HEX",
     [](const std::string& v, host_options* o, std::string* why) {
       unsigned long port = 0;
       // The bound makes the narrowing to 16 bits below lossless. FFF0 is the last base accepted,
       // as its 16 ports end at FFFF; FFF1 would need port 10000h.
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

}  // namespace

void print_help() {
  std::printf("Usage: vuly [HOST OPTIONS] [SETTINGS-FILE] [SWITCHES]\n");
  for (const option& opt : options) {
    std::string left = opt.name;
    if (opt.value) left += std::string("=") + opt.value;
    // Pads the left column to 20 characters. The longest entry, --record-keys=FILE, has 18; one
    // over 20 would not be cut but would push its help text out of line.
    std::printf("  %-20s %s\n", left.c_str(), opt.help);
  }
  std::printf(
      "\n"
      "Files: the settings file (VULY.INI, or SETTINGS-FILE), the spectra that Enter\n"
      "exports in freeze mode, the -W file and F12's vuly-NNNN.png are in the program's\n"
      "folder: the current one, --dir's or --data-dir's. The paths that host options\n"
      "name (--screenshot, --keys-file, --record-keys, file:PATH, raw:PATH) are taken\n"
      "from the folder the command was typed in.\n"
      "\n"
      "Devices: vuly --list-sources lists the capture devices; --source=capture:NAME\n"
      "takes the one whose name or description contains NAME, in any case, so that\n"
      "capture:monitor is what the machine plays.\n"
      "\n"
      "The analyser's own switches: vuly -?\n");
}

namespace {

// The analyser counts its arguments in 16 bits, its name included.
constexpr size_t most_program_args = INT16_MAX;

}  // namespace

// Goes through the arguments once and stops at the first bad one, then checks what depends on
// several options together. Callers must look at ok first: after a refusal the options may be
// partly filled in.
parse_result parse_host_options(int argc, const char* const* argv) {
  parse_result result;
  // Works on the result under construction and returns a copy of it, with ok still false.
  const auto refuse = [&result](const std::string& why) {
    result.error = host::printable(why, SIZE_MAX);
    return result;
  };
  // argc can be 0 and argv[0] null, yet element 0 must exist, since the analyser's arguments are
  // counted with the name included.
  result.program_args.push_back(argc > 0 && argv[0] ? argv[0] : "vuly");
  std::string keys_option;  // the option that gave the script, for its errors
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] ? argv[i] : "";
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix. Arguments with a single dash, such as -?, go to the analyser; a bare "--" has the
    // prefix too and is refused as an unknown option.
    if (arg.rfind("--", 0) != 0) {
      result.program_args.push_back(arg);
      continue;
    }
    // Only the first "=" splits, so a value may contain more of them: --source=file:a=b.wav gives
    // the value "file:a=b.wav". Without one, equals is npos and substr() takes the whole argument
    // as the name.
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const option* found = nullptr;
    for (const option& opt : options)
      if (name == opt.name) found = &opt;
    const std::string shown = host::printable(arg);
    if (!found) return refuse("unknown option " + shown);
    // A value is never taken from the next argument, so `--scale 2` is refused here. `--scale=`
    // does have a value, an empty one, which is left to the setter to judge.
    if (found->value && equals == std::string::npos)
      return refuse(name + " needs a value: " + name + "=" + found->value);
    if (!found->value && equals != std::string::npos)
      return refuse(shown + ": " + name + " takes no value");
    const std::string value = equals == std::string::npos ? "" : arg.substr(equals + 1);
    std::string why;
    if (!found->set(value, &result.options, &why)) return refuse(shown + ": " + why);
    // The script is parsed only after the loop, so the option to blame is remembered here. For
    // --keys the name alone is kept rather than the whole script; for --keys-file the path is
    // shown as well.
    if (name == "--keys") keys_option = name;
    if (name == "--keys-file") keys_option = shown;
  }
  // The program name takes one of the 32767 places, so 32766 arguments are accepted; both numbers
  // in the message leave the name out.
  if (result.program_args.size() > most_program_args)
    return refuse(std::to_string(result.program_args.size() - 1) +
                  " arguments for the analyser, which takes at most " +
                  std::to_string(most_program_args - 1));

  const host_options& o = result.options;
  // The tokens are thrown away: this parse only makes a faulty script fail before the run starts,
  // and the options keep the text.
  if (o.have_keys) {
    std::vector<host::key_script::token> tokens;
    std::string why;
    if (!host::key_script::parse(o.keys, &tokens, &why)) return refuse(keys_option + ": " + why);
  }
  // These checks come after the loop so that the order of the options does not matter, and so that
  // the default source is judged too when no --source was given.
  if (o.fast && host::sources::is_live(o.source))
    return refuse("--fast: the live source " + host::printable(o.source) + " runs on the wall clock");
  if (o.play && o.fast)
    return refuse("--play: with --fast the card runs faster than the sound could be played");
  if (o.play && host::sources::is_live(o.source))
    return refuse("--play: the live source " + host::printable(o.source) +
                  " is heard where it comes from");
  // The only place that sets ok, reached when every check has passed.
  result.ok = true;
  return result;
}
}  // namespace host::options
