// SPDX-License-Identifier: MIT
// The PC as a whole: brings every device but the sound card to its power-on state
// and wires its ports (the sound card is plugged in afterwards, sound_card::init),
// and keeps the machine's time.
//
// The time is the machine's own, in nanoseconds since power-on, and the host
// drives it. In real time the host lends the machine its wall clock
// (drive_in_real_time), which every look reads. Otherwise the time stands where
// advance_to left it: the tests move it as they please, and an idle processor
// moves it on to the next event, as if it had halted until then.
//
// A device that has work to do at a time posts an event (schedule): when it is
// due, the latest time by which it must have run, and whether an idle processor
// watches for it. Whoever reaches that time runs it, on its own thread: the
// processor's idle point (idle), a host thread that paces the devices in real
// time (pace), or a host that moves the time itself (advance_to, run_due). The
// machine runs one device's event on one thread at a time.
#pragma once

#include <cstdint>

namespace pc::machine {

// Releases every port, clears memory and the interrupt vectors, resets the PIC,
// the DMA controller and the VGA, and claims their ports; the time starts at 0
// and stands until driven, with no event posted. Call it with no device thread
// running and nothing pacing; the launcher calls it once, tests before each case.
void power_on();

// ---- The machine's time --------------------------------------------------------

using nanoseconds = int64_t;
constexpr nanoseconds never = INT64_MAX;

nanoseconds now();  // safe from any thread

// The host's wall clock (nanoseconds from any fixed origin) becomes the machine's,
// which goes on from where it stands; pace() may run from now on.
void drive_in_real_time(nanoseconds (*wall_clock)());
// pace() returns (this waits until it has), and the time stands again where the
// wall clock left it.
void stop_real_time();

// Without a wall clock: the time moves on to t (never back), and every event due
// by then runs, each at its own time, in the order they fall due. With one, only
// the events due by now run.
void advance_to(nanoseconds t);
// Every event due by now runs, on the calling thread.
void run_due();

// ---- Events --------------------------------------------------------------------

// The devices that post events; each has at most one at a time.
enum class device { sound_card, count };

struct event {
  nanoseconds due = never;
  // In real time a host thread runs the event by then if nobody has (a watched
  // one by then and the pacing's slack, below). A thread woken just at `due`
  // would take the processor from the very loop that watches for the event, when
  // both share one; later is cheaper.
  nanoseconds latest = never;
  // An idle processor halts only until shortly before `due`, watches for the
  // rest and runs the event itself on time (a halted thread wakes some
  // microseconds late). Off for an event whose time is a guess.
  bool watched = false;
};

// The device's event, in place of the one it had; `run` is called when it is
// reached, and may post the next. A device may post from inside its own event or
// from any thread.
void schedule(device d, const event& e, void (*run)());
void cancel(device d);

// When the earliest watched event is due (one that is running counts until it
// has returned), or never.
nanoseconds next_watched();
// When the earliest event of all is due, watched or not (the same count), or
// never: while one is posted, a device has work in hand that ends, as a rule,
// with an interrupt.
nanoseconds next_due();

// ---- The processor's idle point ------------------------------------------------

// The processor has nothing to do: it halts until the next watched event, which
// runs here, on time, or for at most max_us microseconds, and returns at once
// (after no halt) when an interrupt was delivered or cpu::wake() called since
// the last halt. In real time the halt is cpu::halt, on the wall clock; without a
// wall clock the time moves on to the earliest event, watched or not, or by
// max_us, and the events due by then run.
void idle(uint32_t max_us);

// How long before a watched event the idle processor stops halting and watches.
// How late a halt wakes is the host's: a few microseconds on one, tens on
// another (a hypervisor's timer), and it changes with the load. So the margin is
// learned from the halts themselves: each halt that ran out on its way to a
// watched event reports how late it woke, and the margin follows the lateness
// that one halt in four exceeds, within these bounds. A margin as long as the
// time the processor has before each event would forbid every halt, and so every
// report that could bring it down: an event that the idle processor reaches
// without one halt towards it, where a halt at the least margin would have fitted,
// counts as a halt that woke in time. It starts at the start value after
// power_on.
constexpr nanoseconds watch_margin_least = 2'000;
constexpr nanoseconds watch_margin_start = 30'000;
constexpr nanoseconds watch_margin_most = 1'000'000;
nanoseconds watch_margin();
// What idle() does after such a halt, with how late it woke; tests give a
// lateness of their own.
void note_wake_lateness(nanoseconds late);

// ---- Pacing in real time -------------------------------------------------------

// For a host thread in real time: runs each event by its latest time, asleep in
// between, until stop_real_time(). Returns at once without a wall clock. One
// caller at a time.
void pace();

// How much after a watched event's latest time the pacing thread looks for it.
// While the idle processor runs the watched events on time, the pacing thread's
// wake-ups find nothing to do, and each costs the host a wake-up (tens of
// microseconds of a processor under a hypervisor, once per short block): the
// slack doubles at each such wake-up, from an eighth of its bound to the bound,
// and is nothing again once the pacing thread had to run a watched event itself,
// as when the program stops watching. Nothing after power_on.
constexpr nanoseconds pacing_slack_most = 2'000'000;
nanoseconds pacing_slack();
// When the pacing thread, asleep, looks next; never while none sleeps on a time.
nanoseconds pacing_wakes_at();

}  // namespace pc::machine
