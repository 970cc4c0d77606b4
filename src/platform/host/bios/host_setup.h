// SPDX-License-Identifier: MIT
// What the host options set up, the same on both hosts: the source's options,
// the card's wiring, and the session's keyboard and screen. Each launcher adds
// its own around these (Linux: a live source opened late, --exact-rate, the
// terminal; the page: what it refuses).
#pragma once

#include <string>
#include <vector>

#include "platform/host/session/host_options.h"
#include "platform/host/sources/source.h"
#include "platform/pc/sound_card.h"

namespace host::setup {

sources::open_options source_options(const options::host_options& o);
pc::sound_card::config card_config(const options::host_options& o);

// The screen (which writes the screenshot at the end, to `screenshot`) and the
// keyboard (with the key script of --keys) are configured, and the run's
// figures start.
void start_session(const options::host_options& o, const std::string& screenshot);

// The analyser's DOS-style argument list, element 0 its name, ended by a null
// pointer: pointers into `args`, which must outlive the run.
std::vector<char*> argument_list(std::vector<std::string>& args);

}  // namespace host::setup
