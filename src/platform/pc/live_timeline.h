// SPDX-License-Identifier: MIT
// A live input's samples on the card's time. A device hands its samples over in
// bursts, as its sound server pleases: a few milliseconds at a time, or seconds
// at once. The converter hears them at its own rate all the same: sample n,
// counted since the card began to listen at this rate, is heard at
// origin + n / rate, however they were bunched.
//
// No sample is heard before it has arrived, so the first sample of each burst
// puts a floor under the origin: the burst's arrival less the time its earlier
// samples take. The origin is the highest floor of the last few seconds' bursts,
// not of all time: a burst that comes later than any of them holds the card back
// by as much (it runs that far behind its device: latency), and once such a
// burst is a few seconds old the card catches up again, dropping what it would
// have heard meanwhile, as after a device that was late for a while. The card's
// own lateness (a look at the input, or the end of a transfer, that comes late)
// never moves the origin: only arrivals do.
//
// Before the first burst arrives, and once the device has fallen silent, the
// converter hears silence on the card's own clock, and the origin follows that
// clock, so a device that is slow to start or goes away never holds the card up.
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"

namespace pc::live_timeline {

using machine::nanoseconds;

// How long a burst's floor holds the origin up.
constexpr nanoseconds memory_span = 4'000'000'000;
constexpr int floor_slots = 8;  // each holds the highest floor of half a second
constexpr nanoseconds slot_span = memory_span / floor_slots;

struct floor_slot {
  int64_t index = INT64_MIN;  // of its half second on the machine's clock
  nanoseconds highest = INT64_MIN;
};

struct timeline {
  double rate = 0;
  bool listening = false;  // since the card's first transfer at this rate
  bool silent = true;      // nothing to hear: the origin follows the clock
  uint64_t next = 0;       // the next sample the card hears
  uint64_t arrived = 0;    // samples the input has handed over
  uint64_t taken = 0;      // samples read or dropped from the input
  nanoseconds last_arrival = 0;
  floor_slot floors[floor_slots];
};

// The card begins to listen at `now`, at `rate`, with nothing arrived.
void start(timeline& t, double rate, nanoseconds now);

// When sample n is heard, with the floors held at `now`.
nanoseconds time_of(const timeline& t, uint64_t n, nanoseconds now);
// How many samples have been heard by `now` (those before it).
uint64_t heard_by(const timeline& t, nanoseconds now);

// A burst of `count` samples arrived at `at`. A silent timeline first hears
// silence up to then, in positions of the transfer in flight (at most `room`):
// how many. It hears the burst from then on.
uint32_t arrived(timeline& t, uint64_t count, nanoseconds at, uint32_t room);

// The input says `waiting` samples wait at `now`: any that no burst told of came
// now; any fewer than told were dropped by the input, and go by unheard.
uint32_t waiting_now(timeline& t, uint64_t waiting, nanoseconds now, uint32_t room);

// Silence heard by `now`, in at most `room` positions: how many. Only a silent
// timeline hears it.
uint32_t silence_until(timeline& t, nanoseconds now, uint32_t room);

// The device is taken as gone at `now`: silence from here on.
void fall_silent(timeline& t, nanoseconds now);

// A transfer starts at `now`: what was heard since the last one ended went by.
void transfer_starts(timeline& t, nanoseconds now);

}  // namespace pc::live_timeline
