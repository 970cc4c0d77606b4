// SPDX-License-Identifier: MIT
#include "platform/pc/live_timeline.h"

#include <algorithm>
#include <cmath>

namespace pc::live_timeline {
namespace {

int64_t slot_of(nanoseconds at) {
  return at >= 0 ? at / slot_span : -((-at + slot_span - 1) / slot_span);
}

// The first sample not yet heard is heard no earlier than `origin` implies.
void raise(timeline& t, nanoseconds origin, nanoseconds at) {
  const int64_t index = slot_of(at);
  floor_slot& s = t.floors[((index % floor_slots) + floor_slots) % floor_slots];
  if (s.index != index) s = floor_slot{index, origin};
  s.highest = std::max(s.highest, origin);
}

nanoseconds origin_at(const timeline& t, nanoseconds now) {
  const int64_t current = slot_of(now);
  nanoseconds highest = INT64_MIN;
  const floor_slot* newest = &t.floors[0];
  for (const floor_slot& s : t.floors) {
    if (s.index > current - floor_slots) highest = std::max(highest, s.highest);
    if (s.index > newest->index) newest = &s;
  }
  // A device that has sent nothing for a while is held to its last burst.
  return highest != INT64_MIN ? highest : newest->highest;
}

nanoseconds span_of(double samples, double rate) {
  return nanoseconds(std::llround(samples / rate * 1e9));
}

}  // namespace

void start(timeline& t, double rate, nanoseconds now) {
  t = timeline{};
  t.rate = rate;
  t.listening = true;
  t.last_arrival = now;
  raise(t, now, now);
}

nanoseconds time_of(const timeline& t, uint64_t n, nanoseconds now) {
  return origin_at(t, now) + span_of(double(n), t.rate);
}

uint64_t heard_by(const timeline& t, nanoseconds now) {
  const double since = double(now - origin_at(t, now)) / 1e9;
  // A nanosecond's rounding does not hold a sample back.
  return since <= 0 ? 0 : uint64_t(std::floor(since * t.rate + 1e-3));
}

uint32_t silence_until(timeline& t, nanoseconds now, uint32_t room) {
  if (!t.silent) return 0;
  const uint64_t heard = heard_by(t, now);
  const uint32_t k = uint32_t(std::min<uint64_t>(room, heard > t.next ? heard - t.next : 0));
  if (k > 0) raise(t, time_of(t, t.next + k, now) - span_of(double(t.next), t.rate), now);
  return k;
}

uint32_t arrived(timeline& t, uint64_t count, nanoseconds at, uint32_t room) {
  if (count == 0) return 0;
  uint32_t filled = 0;
  if (t.silent) {
    filled = silence_until(t, at, room);
    // Heard from its arrival on.
    raise(t, at - span_of(double(t.next), t.rate), at);
    t.silent = false;
  }
  raise(t, at - span_of(double(t.arrived), t.rate), at);
  t.arrived += count;
  t.last_arrival = std::max(t.last_arrival, at);
  return filled;
}

uint32_t waiting_now(timeline& t, uint64_t waiting, nanoseconds now, uint32_t room) {
  const uint64_t seen = t.taken + waiting;
  if (seen > t.arrived) return arrived(t, seen - t.arrived, now, room);
  if (seen < t.arrived) {
    t.taken = t.arrived - waiting;
    t.next = std::max(t.next, t.taken);
  }
  return 0;
}

void fall_silent(timeline& t, nanoseconds now) {
  t.silent = true;
  // What was to go by unheard never came: the device's next samples are new.
  t.next = std::min(t.next, t.arrived);
  raise(t, now - span_of(double(t.next), t.rate), now);
}

void transfer_starts(timeline& t, nanoseconds now) {
  if (t.silent)
    raise(t, now - span_of(double(t.next), t.rate), now);
  else
    t.next = std::max(t.next, heard_by(t, now));
}

}  // namespace pc::live_timeline
