// SPDX-License-Identifier: MIT
// --play: a file, raw or generated source heard on the default sound output as
// the card hears it, in real time.
//
// The player stands between the card and the source. Both the card and the
// output device take their samples from one timeline at the card's rate, in
// which sample n arrives at the wall time origin + n / rate (the card's own
// reckoning); whichever needs a sample first has it made by the source, and the
// other finds it in a ring. The device plays sample n at origin + n / rate plus
// its latency, so the speaker sounds what the converter converts, that much later.
// The source runs on the wall clock whether or not the card records (freeze
// mode, a length or rate change), as a player would go on playing; a rate change
// starts a new timeline, played on from the next output buffer. The device's own
// clock may drift from the wall clock: the playing speed follows the timeline
// within a tenth of a percent, and a gap of more than 50 ms is jumped over.
#pragma once

#include <string>

#include "platform/pc/sound_card.h"

namespace host::sources::playback {

// Puts the player between the card and the source's input, which *in holds and
// then stands for the player, and starts the output. On failure leaves *in as it
// was and gives a one-line reason ("no sound output device (...)").
bool start(pc::sound_card::input* in, std::string* why);
// Stops the output, after letting the end of a source that has ended be heard.
void stop();
// The output's latency: from the moment the card converts a sample to the moment
// the device sounds it. Negative while nothing plays.
double latency_ms();

}  // namespace host::sources::playback
