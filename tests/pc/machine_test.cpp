// SPDX-License-Identifier: MIT
// The machine's time and its idle point: a device's event runs when the time
// reaches it, each at its own time; an idle processor halts until the next event,
// for at most its limit, and not at all after a wake or an interrupt; the wall
// clock drives the time from where it stands, and a pacing thread runs an event
// by its latest time.
#include "platform/pc/machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/api/dos.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/io.h"
#include "platform/pc/pic.h"
#include "support/analyser.h"
#include "support/case_name.h"
#include "support/eventually.h"

namespace {

namespace machine = pc::machine;
using machine::nanoseconds;
using machine::never;

constexpr nanoseconds us = 1000;
constexpr auto card = machine::device::sound_card;

// The times at which the event ran, and what it posts after itself (never:
// nothing).
std::vector<nanoseconds> ran_at;
nanoseconds then_post = never;
nanoseconds watched_while_running = 0;

void noting_event() {
  ran_at.push_back(machine::now());
  if (ran_at.size() == 1) watched_while_running = machine::next_watched();
  if (then_post != never) {
    const nanoseconds next = then_post;
    then_post = never;
    machine::schedule(card, {next, next, true}, noting_event);
  }
}

class Machine : public analyser::PoweredOn {
 protected:
  void SetUp() override {
    PoweredOn::SetUp();
    ran_at.clear();
    then_post = never;
    watched_while_running = 0;
  }
  void TearDown() override {
    machine::stop_real_time();
    PoweredOn::TearDown();
  }
};

TEST_F(Machine, TheTimeStandsUntilMovedAndNeverGoesBack) {
  EXPECT_EQ(machine::now(), 0);
  machine::advance_to(5 * us);
  EXPECT_EQ(machine::now(), 5 * us);
  machine::advance_to(2 * us);
  EXPECT_EQ(machine::now(), 5 * us);
}

TEST_F(Machine, AnEventRunsAtItsOwnTimeAndMayPostTheNext) {
  machine::schedule(card, {1000 * us, 1100 * us, true}, noting_event);
  then_post = 3000 * us;
  EXPECT_EQ(machine::next_watched(), 1000 * us);
  machine::advance_to(999 * us);
  EXPECT_TRUE(ran_at.empty()) << "not yet due";
  machine::advance_to(10'000 * us);
  EXPECT_EQ(ran_at, (std::vector<nanoseconds>{1000 * us, 3000 * us}))
      << "each at its own time, not at the end of the advance";
  EXPECT_EQ(watched_while_running, 1000 * us) << "an event counts until it has returned";
  EXPECT_EQ(machine::now(), 10'000 * us);
  EXPECT_EQ(machine::next_watched(), never) << "once run, it is gone";
}

TEST_F(Machine, APostReplacesTheDevicesEventAndACancelTakesItOff) {
  machine::schedule(card, {1000 * us, 1000 * us, true}, noting_event);
  machine::schedule(card, {2000 * us, 2000 * us, true}, noting_event);
  machine::advance_to(1500 * us);
  EXPECT_TRUE(ran_at.empty()) << "the first one was replaced";
  machine::cancel(card);
  EXPECT_EQ(machine::next_watched(), never);
  machine::advance_to(5000 * us);
  EXPECT_TRUE(ran_at.empty());
}

TEST_F(Machine, OnlyAWatchedEventIsWatchedFor) {
  machine::schedule(card, {1000 * us, 1000 * us, false}, noting_event);
  EXPECT_EQ(machine::next_watched(), never);
  machine::run_due();
  EXPECT_TRUE(ran_at.empty());
  machine::advance_to(1000 * us);
  EXPECT_EQ(ran_at, std::vector<nanoseconds>{1000 * us}) << "it runs all the same";
}

// ---- The idle point, on the standing clock ----

enum class before_idle { nothing, wake, interrupt };

struct idle_case {
  const char* what;
  nanoseconds due;  // of the event posted; never: none
  bool watched;
  before_idle before;
  uint32_t max_us;
  nanoseconds returns_at;
  bool ran;
};
void PrintTo(const idle_case& c, std::ostream* os) { *os << c.what; }

void end_of_interrupt() { pc::io::out(0x20, 0x20); }

class MachineIdle : public Machine, public testing::WithParamInterface<idle_case> {};

TEST_P(MachineIdle, HaltsUntilTheNextEventOrItsLimitUnlessWoken) {
  const idle_case& c = GetParam();
  if (c.due != never) machine::schedule(card, {c.due, c.due, c.watched}, noting_event);
  pc::cpu::woken();  // as after the halt before
  if (c.before == before_idle::wake) pc::cpu::wake();
  if (c.before == before_idle::interrupt) {
    dos::set_interrupt_vector(0x0D, end_of_interrupt);
    pc::io::out(0x21, uint8_t(pc::io::in(0x21) & ~0x20));
    pc::pic::raise(5);
  }
  machine::idle(c.max_us);
  EXPECT_EQ(machine::now(), c.returns_at) << c.what;
  EXPECT_EQ(ran_at.size(), c.ran ? 1u : 0u) << c.what;
  if (c.ran) {
    EXPECT_EQ(ran_at[0], c.due) << "on time";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MachineIdle,
    testing::Values(
        idle_case{"nothing posted: the limit", never, true, before_idle::nothing, 4000, 4000 * us, false},
        idle_case{"a watched event: until it, and it runs", 1000 * us, true, before_idle::nothing, 4000,
                  1000 * us, true},
        idle_case{"an event past the limit waits", 9000 * us, true, before_idle::nothing, 4000, 4000 * us,
                  false},
        idle_case{"an unwatched event ends the halt too", 1000 * us, false, before_idle::nothing, 4000,
                  1000 * us, true},
        idle_case{"an event due already runs at once", 0, true, before_idle::nothing, 4000, 0, true},
        idle_case{"a wake since the last halt: no halt", 1000 * us, true, before_idle::wake, 4000, 0, false},
        idle_case{"an interrupt since the last halt: no halt", 1000 * us, true, before_idle::interrupt, 4000,
                  0, false}),
    support::named_cases{});

// ---- The idle margin, learned from how late halts wake ----

// Halts that wake this late, `count` times, one in `late_every` of them (0: none)
// at `late` instead.
void note_halts(int count, nanoseconds usual, nanoseconds late = 0, int late_every = 0) {
  for (int i = 0; i < count; ++i)
    machine::note_wake_lateness(late_every && i % late_every == 0 ? late : usual);
}

TEST_F(Machine, TheWatchMarginGrowsWithTheHaltsLatenessAndShrinksBackWithinItsBounds) {
  EXPECT_EQ(machine::watch_margin(), machine::watch_margin_start);

  // Halts that wake later than the margin raise it, every one, until it covers them.
  nanoseconds before = machine::watch_margin();
  for (int i = 0; i < 10; ++i) {
    machine::note_wake_lateness(200 * us);
    EXPECT_GT(machine::watch_margin(), before) << "halt " << i;
    before = machine::watch_margin();
  }
  note_halts(200, 200 * us);
  EXPECT_GE(machine::watch_margin(), 180 * us);
  EXPECT_LE(machine::watch_margin(), 230 * us);

  // However late the halts wake, the margin stops at its bound.
  note_halts(500, 50'000 * us);
  EXPECT_EQ(machine::watch_margin(), machine::watch_margin_most);

  // Punctual halts bring it back down to what they need.
  note_halts(2000, 10 * us);
  EXPECT_GE(machine::watch_margin(), 9 * us);
  EXPECT_LE(machine::watch_margin(), 12 * us);
  note_halts(2000, 0);
  EXPECT_EQ(machine::watch_margin(), machine::watch_margin_least);

  machine::power_on();
  EXPECT_EQ(machine::watch_margin(), machine::watch_margin_start) << "each run learns afresh";
}

struct margin_case {
  const char* what;
  int late_every;  // one halt in this many wakes 100 us late, the others 20 us
  nanoseconds at_least, at_most;
};
void PrintTo(const margin_case& c, std::ostream* os) { *os << c.what; }

class WatchMargin : public Machine, public testing::WithParamInterface<margin_case> {};

// The margin covers all but the latest quarter of the halts: a rare late one
// does not make every block watch that long, a common one does.
TEST_P(WatchMargin, CoversAllButTheLatestQuarterOfTheHalts) {
  const margin_case& c = GetParam();
  note_halts(4000, 20 * us, 100 * us, c.late_every);
  EXPECT_GE(machine::watch_margin(), c.at_least) << c.what;
  EXPECT_LE(machine::watch_margin(), c.at_most) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, WatchMargin,
                         testing::Values(margin_case{"one in ten late", 10, 18 * us, 30 * us},
                                         margin_case{"one in two late", 2, 80 * us, 115 * us}),
                         support::named_cases{});

// ---- The wall clock ----

std::atomic<nanoseconds> wall{0};
nanoseconds fake_wall() { return wall.load(); }

TEST_F(Machine, TheWallClockDrivesTheTimeFromWhereItStands) {
  machine::advance_to(5000 * us);
  wall = 1'000'000'000'000;
  machine::drive_in_real_time(fake_wall);
  EXPECT_EQ(machine::now(), 5000 * us);
  wall += 2000 * us;
  EXPECT_EQ(machine::now(), 7000 * us);
  machine::advance_to(100'000 * us);
  EXPECT_EQ(machine::now(), 7000 * us) << "only the wall clock moves it now";
  machine::stop_real_time();
  wall += 1000 * us;
  EXPECT_EQ(machine::now(), 7000 * us) << "it stands where the wall clock left it";
}

TEST_F(Machine, InRealTimeAnIdleProcessorWatchesTheLastMomentsAndRunsTheEventOnTime) {
  wall = 0;
  machine::drive_in_real_time(fake_wall);
  machine::schedule(card, {20 * us, 200 * us, true}, noting_event);
  // 20 us before the event the processor no longer halts (this clock would never
  // end a halt): it looks and returns.
  machine::idle(4000);
  EXPECT_TRUE(ran_at.empty()) << "not due yet";
  wall = 20 * us;
  machine::idle(4000);
  EXPECT_EQ(ran_at, std::vector<nanoseconds>{20 * us});
}

// A margin grown past the time the processor has before each event (a spell of
// late halts under load) forbids the halts that would tell it to shrink again.
struct kept_awake_case {
  const char* what;
  nanoseconds left;  // how long before each event the processor goes idle
  bool comes_down;
};
void PrintTo(const kept_awake_case& c, std::ostream* os) { *os << c.what; }

class MarginKeptAwake : public Machine, public testing::WithParamInterface<kept_awake_case> {};

TEST_P(MarginKeptAwake, AMarginThatForbidsEveryHaltComesDownUntilHaltsResume) {
  const kept_awake_case& c = GetParam();
  note_halts(500, 50'000 * us);
  ASSERT_EQ(machine::watch_margin(), machine::watch_margin_most);
  wall = 0;
  machine::drive_in_real_time(fake_wall);
  for (int block = 0; block < 200 && machine::watch_margin() >= c.left; ++block) {
    const nanoseconds due = wall + c.left;
    machine::schedule(card, {due, due + 40 * us, true}, noting_event);
    machine::idle(4000);
    wall = due;
    machine::idle(4000);
    ASSERT_EQ(ran_at.back(), due) << "the processor ran it on time, block " << block;
  }
  if (c.comes_down)
    EXPECT_LT(machine::watch_margin(), c.left) << c.what;
  else
    EXPECT_EQ(machine::watch_margin(), machine::watch_margin_most) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarginKeptAwake,
    testing::Values(kept_awake_case{"time to halt at a smaller margin", 90 * us, true},
                    kept_awake_case{"no time to halt at any margin", machine::watch_margin_least, false}),
    support::named_cases{});

TEST_F(Machine, APacingThreadRunsAnEventByItsLatestTimeAndEndsWhenTimeStopsRunning) {
  wall = 0;
  machine::drive_in_real_time(fake_wall);
  std::thread pacer(machine::pace);
  machine::schedule(card, {10 * us, 50 * us, true}, noting_event);
  wall = 40 * us;
  EXPECT_TRUE(ran_at.empty()) << "past due, but a pacing thread waits until the latest time";
  wall = 50 * us;
  EXPECT_TRUE(eventually([] { return machine::next_watched() == never; }));
  machine::stop_real_time();
  pacer.join();
  EXPECT_EQ(ran_at, std::vector<nanoseconds>{50 * us});
}

// A chain of watched events, each posting the next 100 us on, as the card posts
// the next block's end from the handler of the last.
int chain_left = 0;
void chained_event() {
  ran_at.push_back(machine::now());
  if (chain_left-- <= 0) return;
  const nanoseconds next = machine::now() + 100 * us;
  machine::schedule(card, {next, next + 40 * us, true}, chained_event);
}

TEST_F(Machine, ThePacingThreadLooksLaterWhileTheProcessorRunsTheWatchedEventsItself) {
  wall = 0;
  machine::drive_in_real_time(fake_wall);
  chain_left = 100;
  machine::schedule(card, {100 * us, 140 * us, true}, chained_event);
  EXPECT_EQ(machine::pacing_slack(), 0);
  std::thread pacer(machine::pace);
  EXPECT_TRUE(eventually([] { return machine::pacing_wakes_at() == 140 * us; }))
      << "it sleeps for the first event";

  // The processor runs each event when due; each wake-up of the pacing thread
  // finds its event run, and it sleeps the longer.
  const nanoseconds most = machine::pacing_slack_most;
  for (const nanoseconds expected : {most / 8, most / 4, most / 2, most}) {
    wall = machine::next_watched();
    machine::idle(4000);
    ASSERT_EQ(ran_at.back(), wall.load()) << "the processor ran it on time";
    EXPECT_TRUE(eventually([&] { return machine::pacing_slack() == expected; }))
        << "slack " << machine::pacing_slack() << ", expected " << expected;
  }

  // The processor stops watching: the pacing thread runs the event after the
  // slack, and keeps time again from then on.
  const size_t runs = ran_at.size();
  chain_left = 0;
  wall = wall + 140 * us + most;
  EXPECT_TRUE(eventually([&] { return machine::pacing_slack() == 0; }))
      << "slack " << machine::pacing_slack();
  EXPECT_EQ(ran_at.size(), runs + 1) << "the pacing thread ran it";
  machine::stop_real_time();
  pacer.join();
}

}  // namespace
