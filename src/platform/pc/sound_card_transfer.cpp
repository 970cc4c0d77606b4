// SPDX-License-Identifier: MIT
// The card's transfer engine: the converter that hears the host's input at the
// rate of the time constant, and 8-bit single-cycle DMA transfers through the
// 8237 with the IRQ raised after the last byte.
//
// Real time: each transfer is paced by the machine's clock. The input runs on
// that clock whether or not a transfer is in flight, so samples that go by while
// the card is idle are lost. A generated input's samples are taken when the
// transfer starts, and the card's event is the transfer's end: a processor that
// waits for it completes the transfer itself, on time; otherwise a pacing thread
// does, a little later. A live input's samples are recorded as they come, in
// events that look at the input until the transfer has all of its own; they are
// heard on the input's own timeline (live_timeline), so that the transfer ends
// when its last sample is heard there, however the device bunched them. Fast: a
// transfer completes inside the port write that starts it, on the program's
// thread, with the next samples of the input; nothing is lost.
#include "platform/pc/sound_card_transfer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>

#include "platform/pc/dma_chip.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/live_timeline.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic.h"

namespace pc::sound_card {
namespace {

using machine::nanoseconds;

constexpr uint8_t silence = 128;
constexpr uint32_t max_transfer = 0x10000;  // length FFFFh moves 65536 bytes

// A live input delivers in bursts and says when a burst has come
// (input_arrived); while a transfer waits for its samples the input is looked at
// then, and at least this often. Once a sample is due and nothing has come for
// live_silence, the device is taken as gone: silence from then on, until it
// sends again.
constexpr nanoseconds live_poll = 5'000'000;
constexpr nanoseconds live_silence = 250'000'000;
// A live transfer whose samples have all come ends up to this long before its
// last is heard on the input's timeline. Blocks that end within one display
// frame of each other look alike on screen, so a burst no longer than that is
// shown as soon as it comes, with no more latency than its device's; only a
// device that bunches more is spread out at the card's rate.
constexpr nanoseconds live_ahead = 1'000'000'000 / 60;
// A processor waiting for a transfer's end completes it itself, on time. A
// pacing thread completes it only when nobody has, this long after the end.
constexpr double backstop_delay_seconds = 100e-6;

double seconds_between(nanoseconds from, nanoseconds to) { return double(to - from) / 1e9; }
nanoseconds nanoseconds_of(double seconds) { return nanoseconds(seconds * 1e9); }

struct transfer {
  bool active = false;
  bool to_memory = true;
  uint32_t bytes = 0;  // length + 1
  nanoseconds start = 0;
  double rate = 0;  // samples per second

  double nominal_seconds() const { return bytes / rate; }
  nanoseconds nominal_end() const { return start + nanoseconds_of(nominal_seconds()); }
};

// Where a generated input is in its timeline: sample n of the current rate
// arrives at origin + n / rate.
struct input_clock {
  double rate = 0;
  nanoseconds origin = 0;
  uint64_t consumed = 0;
};

// A live recording in flight, from one of its events to the next.
struct live_recording {
  uint64_t generation = 0;  // of the transfer it belongs to; 0: not begun
  uint32_t taken = 0;       // samples in `samples`, from the input or silence
  uint32_t moved = 0;       // bytes the channel took
  nanoseconds end_posted = machine::never;  // its end, once posted as watched
};

struct engine_state {
  config cfg;
  input in;
  transfer xfer;
  double rate = 0;            // of the current time constant
  nanoseconds rate_since = 0;  // the input's timeline at this rate starts here
  bool rate_changed = false;  // for the card's event to pass on to a live input
  // A generated input's timeline, kept by the thread that writes the ports: its
  // samples are made there, when a transfer starts.
  input_clock generated;
  // A live input's, kept by the card's events, which alone call a live input.
  live_timeline::timeline live;
  live_recording recording;
  bool raising = false;        // a completion is raising the IRQ
  bool samples_taken = false;  // the transfer's samples are in `samples`
  double recorded = 0;         // seconds of transfers that have ended
  uint64_t started = 0;        // transfers asked for (a diagnostic)
  double input_waited = 0;     // seconds that ended transfers ran past their length
  // When the last sample of the transfer that ended last was heard, in real time.
  nanoseconds last_block_end = 0;
  nanoseconds powered_on = 0, stopped_at = 0;
  bool plugged_in = false;
};

engine_state card;  // under card_mutex

std::condition_variable raise_done;
// Changes at every start and abort, so that a completion of a transfer that is
// gone finds a new number.
std::atomic<uint64_t> generation{0};
// Counts the bursts a live input has announced.
std::atomic<uint64_t> arrivals{0};
thread_local bool raising_here = false;

// The converter's output for one transfer: the card's events fill it in real
// time, the program's thread in fast mode.
uint8_t samples[max_transfer];

void run_event();

bool is_live(const input& in) { return in.available && in.flush; }
bool live_recording_in_flight() {
  return card.xfer.active && card.xfer.to_memory && is_live(card.in) && !card.cfg.fast;
}

double in_flight_seconds(const transfer& x, nanoseconds now) {
  if (!x.active) return 0;
  return std::min(seconds_between(x.start, now), x.nominal_seconds());
}

// When a pacing thread looks for a transfer that nobody has completed: the
// backstop after its end, or for a short transfer half a transfer after some
// end. A thread woken a whole number of short transfers after one end would wake
// at a later one's, just when the processor that watches for it is about to
// complete it, and take it from that loop when both share a processor; halfway
// between two ends, that loop halts.
nanoseconds backstop(const transfer& x) {
  const double length = x.nominal_seconds();
  const double least = backstop_delay_seconds;
  double delay = least;
  if (length < 2 * least) delay = (std::ceil(least / length - 0.5) + 0.5) * length;
  return x.nominal_end() + nanoseconds_of(delay);
}

// The card's next event, under the lock: a live recording looks at its input at
// `live_look` (now, if not given), watched like a generated transfer's end when
// it is the end of a recording that has its samples (`live_end`); a pending rate
// for a live input is passed on at once; a generated transfer or a playback
// whose samples are ready ends at its nominal end.
void post_event(nanoseconds live_look = machine::never, bool live_end = false) {
  if (card.cfg.fast) return;
  if (live_recording_in_flight()) {
    if (live_look == machine::never) live_look = machine::now();
    const nanoseconds late = live_end ? backstop(card.xfer) - card.xfer.nominal_end() : 0;
    machine::schedule(machine::device::sound_card, {live_look, live_look + late, live_end},
                      run_event);
  } else if (card.rate_changed) {
    const nanoseconds now = machine::now();
    machine::schedule(machine::device::sound_card, {now, now, false}, run_event);
  } else if (card.xfer.active && card.samples_taken) {
    machine::schedule(machine::device::sound_card,
                      {card.xfer.nominal_end(), backstop(card.xfer), true}, run_event);
  } else {
    machine::cancel(machine::device::sound_card);
  }
}

void abort_transfer(nanoseconds now) {
  if (!card.xfer.active) return;
  card.recorded += in_flight_seconds(card.xfer, now);
  card.xfer.active = false;
  card.recording = live_recording{};
  generation.fetch_add(1, std::memory_order_relaxed);
}

void read_input(const input& in, uint8_t* out, size_t n) {
  if (in.read)
    in.read(in.context, out, n);
  else
    std::memset(out, silence, n);
}

// n bytes of the transfer through its DMA channel: from data into memory, or out
// of memory into data. How many the channel took.
size_t move_bytes(const transfer& x, uint8_t* data, size_t n) {
  // A card wired to a channel that the first 8237 does not have moves nothing.
  const int channel = card.cfg.dma;
  if (channel < 0 || channel > 3) return 0;
  return x.to_memory ? dma_chip::write_to_memory(channel, data, n)
                     : dma_chip::read_from_memory(channel, data, n);
}

// The end of a transfer: its bytes through the DMA channel (those from
// moved_before on: a live transfer has moved its own as they came), then the
// IRQ. A channel that is masked or programmed for the other direction moves
// nothing; a DSP whose channel stops short never raises its interrupt.
void complete(uint64_t transfer_generation, double recorded_seconds, uint32_t moved_before = 0,
              double input_waited = 0) {
  std::unique_lock lock(card_mutex);
  if (!card.xfer.active || generation.load(std::memory_order_relaxed) != transfer_generation) return;
  const transfer x = card.xfer;
  card.xfer.active = false;
  card.recording = live_recording{};
  card.recorded += recorded_seconds;
  card.input_waited += input_waited;
  // A card wired to a line that the master 8259 does not have interrupts nobody.
  const int irq = card.cfg.irq;
  size_t moved = moved_before;
  if (moved < x.bytes) moved += move_bytes(x, samples + moved, x.bytes - moved);
  if (moved < x.bytes || irq < 0 || irq > 7 || !dsp::raise_line()) {
    post_event();
    return;
  }
  // The card's event stays on the timeline until its IRQ is raised: a processor
  // that halts in between would sleep through the interrupt's arrival.
  card.raising = true;
  lock.unlock();
  raising_here = true;
  pic::raise(irq);
  raising_here = false;
  lock.lock();
  card.raising = false;
  // A live input's rate that changed during the transfer goes to it now, unless
  // the handler has started the next transfer.
  if (!card.xfer.active && card.rate_changed) post_event();
  raise_done.notify_all();
}

// A generated input makes its samples on demand: a transfer in real time takes
// its own when it starts, so that its end has only its DMA to do. Samples that
// went by since the last transfer ended are lost.
void take_generated(const transfer& x, const input& in, input_clock& clock) {
  const double since_origin = seconds_between(clock.origin, x.start);
  const uint64_t first = std::max(clock.consumed, uint64_t(std::max(0.0, since_origin * clock.rate)));
  if (first > clock.consumed && in.skip) in.skip(in.context, first - clock.consumed);
  read_input(in, samples, x.bytes);
  clock.consumed = first + x.bytes;
}

// ---- A live recording, event by event -------------------------------------------

// A live input's new rate, in the card's event: its timeline begins again at
// the next recording.
void pass_rate_on(std::unique_lock<std::mutex>& lock) {
  card.rate_changed = false;
  card.live = live_timeline::timeline{};
  const input in = card.in;
  const double rate = card.rate;
  lock.unlock();
  if (in.set_rate) in.set_rate(in.context, rate);
  lock.lock();
}

// A live input hands its samples over late and in bursts; they are heard in
// order on its timeline, and only those are lost that it heard while the card
// was idle (all that wait, before the first transfer at a rate). True when that
// is known only from the bursts that came meanwhile: the caller notes them first.
bool begin_live(const transfer& x, const input& in, live_timeline::timeline& t) {
  if (!t.listening) {
    in.flush(in.context);
    live_timeline::start(t, x.rate, x.start);
    return false;
  }
  // Silence went by on the card's clock; a burst that came meanwhile is heard
  // from now on.
  if (t.silent) live_timeline::transfer_starts(t, x.start);
  return !t.silent;
}

// What the input has had since the last look, onto the timeline: a silent
// timeline hears silence until the first burst came, in at most `room`
// positions (how many).
uint32_t note_arrivals(const input& in, live_timeline::timeline& t, size_t waiting, nanoseconds now,
                       uint32_t room) {
  uint32_t silent = 0;
  size_t count = 0;
  nanoseconds at = 0;
  while (in.arrival && in.arrival(in.context, &count, &at))
    silent += live_timeline::arrived(t, count, std::min(at, now), room - silent);
  silent += live_timeline::waiting_now(t, waiting, now, room - silent);
  return silent + live_timeline::silence_until(t, now, room - silent);
}

// One look at the live input for the recording in flight: what waits goes into
// memory, silence where the timeline hears it; the transfer ends when its last
// sample is heard, and otherwise the next look is posted: the end itself,
// watched, when the samples are all in.
void record_live(std::unique_lock<std::mutex>& lock) {
  const transfer x = card.xfer;
  const uint64_t transfer_generation = generation.load(std::memory_order_relaxed);
  const input in = card.in;
  live_recording r = card.recording;
  const bool begin = r.generation != transfer_generation;
  live_timeline::timeline t = card.live;
  // Begun from here on: a new rate waits for the recording's end.
  if (begin) card.recording = live_recording{transfer_generation, 0, 0, machine::never};
  lock.unlock();
  bool went_by_since_bursts = false;
  if (begin) {
    went_by_since_bursts = begin_live(x, in, t);
    r = live_recording{transfer_generation, 0, 0, machine::never};
  }
  const uint64_t seen = arrivals.load(std::memory_order_relaxed);
  size_t waiting = in.available(in.context);
  const nanoseconds now = machine::now();
  const uint32_t silent = note_arrivals(in, t, waiting, now, x.bytes - r.taken);
  if (went_by_since_bursts) live_timeline::transfer_starts(t, x.start);
  std::memset(samples + r.taken, silence, silent);
  // What the timeline heard while the card was idle goes by.
  if (t.next > t.taken && waiting > 0) {
    const size_t gone = size_t(std::min<uint64_t>(t.next - t.taken, waiting));
    in.skip(in.context, gone);
    t.taken += gone;
    waiting -= gone;
  }
  const uint32_t taken = r.taken + silent;
  const size_t read = t.next == t.taken ? std::min<size_t>(waiting, x.bytes - taken) : 0;
  if (read > 0) read_input(in, samples + taken, read);
  t.next += read;
  t.taken += read;
  waiting -= read;
  lock.lock();
  card.live = t;
  if (!card.xfer.active || generation.load(std::memory_order_relaxed) != transfer_generation) return;
  const uint32_t now_taken = taken + uint32_t(read);
  if (now_taken > r.taken)
    r.moved += uint32_t(move_bytes(card.xfer, samples + r.taken, now_taken - r.taken));
  r.taken = now_taken;
  const uint32_t remaining = x.bytes - r.taken;
  const nanoseconds heard = live_timeline::time_of(t, t.next + remaining, now);
  // A sample that is due and has not come, with nothing from the device for a
  // while: it is taken as gone, and heard as silence from now on.
  if (remaining > 0 && !t.silent && now >= heard && now - t.last_arrival >= live_silence) {
    live_timeline::fall_silent(t, now);
    card.live = t;
  }
  if (remaining > 0 || now < heard - live_ahead) {
    card.recording = r;
    // Silence is heard on the card's clock; samples that are all in, when the
    // last is due, or a little before.
    const bool all_in = t.silent || (t.next == t.taken && waiting >= remaining);
    const nanoseconds end = live_timeline::time_of(t, t.next + remaining, now);
    nanoseconds next = now < end ? std::min(end, now + live_poll) : now + live_poll;
    if (all_in) next = std::max(t.silent ? end : end - live_ahead, now);
    // A burst announced since the look above is taken at once.
    if (arrivals.load(std::memory_order_relaxed) != seen) next = now;
    const bool watched = all_in && next != now;
    post_event(next, watched);
    // A processor that halted before the end was known wakes to watch for it.
    const bool newly_watched = watched && r.end_posted != next;
    card.recording.end_posted = watched ? next : machine::never;
    lock.unlock();
    if (newly_watched) cpu::wake();
    if (read > 0 && in.delivered) in.delivered(in.context);
    lock.lock();
    return;
  }
  card.recording = r;
  card.last_block_end = std::min(heard, now);
  lock.unlock();
  if (read > 0 && in.delivered) in.delivered(in.context);
  const double waited = std::max(0.0, seconds_between(x.nominal_end(), now));
  complete(transfer_generation, seconds_between(x.start, now), r.moved, waited);
  lock.lock();
}

// The card's event, on whichever thread reached its time.
void run_event() {
  std::unique_lock lock(card_mutex);
  if (!card.plugged_in) return;
  const bool recording_live = live_recording_in_flight();
  // A live input hears of a new rate between recordings.
  if (card.rate_changed && !(recording_live && card.recording.generation != 0)) pass_rate_on(lock);
  if (live_recording_in_flight()) return record_live(lock);
  // A generated input's samples were taken when the transfer started.
  if (!card.xfer.active || !card.samples_taken || card.raising) return;
  if (machine::now() < card.xfer.nominal_end()) return post_event();
  const double nominal = card.xfer.nominal_seconds();
  const uint64_t transfer_generation = generation.load(std::memory_order_relaxed);
  card.last_block_end = card.xfer.nominal_end();
  lock.unlock();
  complete(transfer_generation, nominal);
  lock.lock();
}

}  // namespace

// ---- For the DSP ----------------------------------------------------------------

void engine::plug_in(const config& cfg, const input& in, double rate) {
  const nanoseconds now = machine::now();
  card = engine_state{};
  card.cfg = cfg;
  card.in = in;
  card.rate = rate;
  card.rate_since = card.powered_on = card.stopped_at = now;
  card.generated = input_clock{rate, now, 0};
  card.live = live_timeline::timeline{};
  card.plugged_in = true;
  generation.store(0, std::memory_order_relaxed);
}

void engine::announce_rate() {
  const input in = card.in;  // fixed from init to shutdown
  if (in.set_rate) in.set_rate(in.context, card.rate);
}

void engine::unplug() {
  card.stopped_at = machine::now();
  abort_transfer(card.stopped_at);
  card.plugged_in = false;
  machine::cancel(machine::device::sound_card);
}

void engine::set_rate(double rate, std::unique_lock<std::mutex>& lock) {
  card.rate = rate;
  card.rate_since = machine::now();
  if (!card.cfg.fast && is_live(card.in)) {
    card.rate_changed = true;
    // Between recordings at once; during one, once it has ended.
    if (!(live_recording_in_flight() && card.recording.generation != 0)) post_event();
    return;
  }
  // In real time the samples of the old rate that went by until the change are
  // lost like any others: the input's timeline reaches the change before the new
  // rate starts.
  uint64_t lost = 0;
  if (!card.cfg.fast) {
    const input_clock old = card.generated;
    card.generated = input_clock{card.rate, card.rate_since, 0};
    const double old_span = seconds_between(old.origin, card.rate_since);
    const uint64_t reached = uint64_t(std::max(0.0, old_span * old.rate));
    lost = reached > old.consumed ? reached - old.consumed : 0;
  }
  const input in = card.in;
  lock.unlock();
  if (lost > 0 && in.skip) in.skip(in.context, size_t(lost));
  if (in.set_rate) in.set_rate(in.context, rate);
  lock.lock();
}

void engine::start(bool to_memory, uint16_t length, std::unique_lock<std::mutex>& lock) {
  const nanoseconds now = machine::now();
  abort_transfer(now);  // a new command replaces a transfer still running
  card.xfer = transfer{true, to_memory, uint32_t(length) + 1, now, card.rate};
  ++card.started;
  card.samples_taken = !to_memory;
  const uint64_t started = generation.fetch_add(1, std::memory_order_relaxed) + 1;
  if (!card.cfg.fast && to_memory && is_live(card.in)) {
    post_event(now);  // the recording starts at once
    return;
  }
  if (!card.cfg.fast) {
    if (to_memory) {
      const transfer x = card.xfer;
      const input in = card.in;
      input_clock clock = card.generated;
      lock.unlock();
      take_generated(x, in, clock);
      lock.lock();
      if (generation.load(std::memory_order_relaxed) != started) return;
      card.generated = clock;
      card.samples_taken = true;
    }
    // A pacing thread asleep until the last transfer's backstop finds this one
    // then, unless it must end earlier: one wake-up a block, and none here.
    post_event();
    return;
  }
  const transfer x = card.xfer;
  const input in = card.in;
  lock.unlock();
  if (x.to_memory) read_input(in, samples, x.bytes);
  complete(started, x.nominal_seconds());
  lock.lock();
}

void engine::reset(std::unique_lock<std::mutex>& lock) {
  if (!raising_here) raise_done.wait(lock, [] { return !card.raising; });
  abort_transfer(machine::now());
  post_event();
}

// ---- The card's figures ----------------------------------------------------------

void input_arrived() {
  arrivals.fetch_add(1, std::memory_order_relaxed);
  // Under the lock, so that an event between its look and posting the next
  // finds the new count, or this finds the next look posted.
  std::lock_guard lock(card_mutex);
  if (card.plugged_in && live_recording_in_flight() && card.recording.generation != 0)
    post_event(machine::now());
}

double input_wait_seconds() {
  std::lock_guard lock(card_mutex);
  return card.input_waited;
}

double recording_seconds() {
  std::lock_guard lock(card_mutex);
  const nanoseconds now = card.plugged_in ? machine::now() : card.stopped_at;
  return card.recorded + in_flight_seconds(card.xfer, now);
}

double elapsed_seconds() {
  std::lock_guard lock(card_mutex);
  // In fast mode the card's clock is its sample clock, which runs only while it
  // records: nothing is lost between blocks.
  if (card.cfg.fast) return card.recorded;
  const nanoseconds now = card.plugged_in ? machine::now() : card.stopped_at;
  return seconds_between(card.powered_on, now);
}

nanoseconds last_block_end() {
  std::lock_guard lock(card_mutex);
  return card.last_block_end;
}

uint64_t transfers_started() {
  std::lock_guard lock(card_mutex);
  return card.started;
}

}  // namespace pc::sound_card
