// SPDX-License-Identifier: MIT
#include "platform/host/bios/host_setup.h"

#include "platform/host/base/stats.h"
#include "platform/host/bios/keyboard.h"
#include "platform/host/session/key_script.h"
#include "platform/host/window/display.h"

namespace host::setup {

sources::open_options source_options(const options::host_options& o) {
  sources::open_options s;
  s.loop = o.loop;
  s.fast = o.fast;
  s.until_end = o.until_end;
  s.play = o.play;
  return s;
}

pc::sound_card::config card_config(const options::host_options& o) {
  pc::sound_card::config card;
  card.present = !o.no_card;
  card.base = o.card_port;
  card.dma = o.card_dma;
  card.irq = o.card_irq;
  // The source, the card and the keyboard each get their own copy of this flag from the same
  // option, so they agree on whether the run is a fast one.
  card.fast = o.fast;
  return card;
}

void start_session(const options::host_options& o, const std::string& screenshot) {
  keyboard::config keys;
  keys.headless = o.headless;
  keys.fast = o.fast;
  keys.have_script = o.have_keys;
  // The option's parse has read the script already: it is known to be good.
  std::string error;
  if (o.have_keys) key_script::parse(o.keys, &keys.script, &error);
  display::config screen;
  screen.headless = o.headless;
  screen.scale = o.scale;
  screen.screenshot = screenshot;

  display::configure(screen);
  keyboard::configure(keys);
  // Started last, so that the elapsed time leaves out the configuring above.
  stats::start();
}

// Takes args by non-const reference because argv needs writable pointers into the strings
// themselves. Adding to args or changing a string's length afterwards may leave these pointers
// dangling. The result has one element more than args, so an argc is its size less one.
std::vector<char*> argument_list(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace host::setup
