// SPDX-License-Identifier: MIT
// The BIOS keyboard: script keys with block pauses counted through the main
// loop's reports, Ctrl-Break run from inside the next keyboard or console call,
// the end of a headless script, and standard input as the terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "host/keyboard_fixture.h"
#include "platform/api/dos.h"
#include "platform/host/base/bios_keys.h"
#include "platform/host/base/stats.h"
#include "platform/host/bios/keyboard.h"
#include "platform/host/process/signals.h"
#include "platform/host/session/key_script.h"
#include "platform/host/window/display.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/io.h"
#include "platform/pc/machine.h"
#include "support/case_name.h"
#include "support/keys_on_stdin.h"

namespace {

using support::keys_on_stdin;

// Drives the keyboard through the calls a program makes, kbhit and getch, with keys from a script,
// from standard input or pushed by hand. report_block_taken moves block pauses on, and
// request_break asks for a Ctrl-Break, whose handler runs inside a later keyboard or console call.
// breaks counts the runs of that handler and go_on is what it returns. Further tests read the
// simulated machine's clock to see when a loop of empty key tests halts the processor, and for how
// long.
int breaks = 0;
// Nonzero lets the program run on after a Ctrl-Break; 0 ends it with exit code 1.
int go_on = 1;
int count_break() {
  ++breaks;
  return go_on;
}

class Keyboard : public keyboard_fixture {
 protected:
  Keyboard() : keyboard_fixture(count_break) {}
  void SetUp() override {
    // Both globals outlive a test, so they are set back before the fixture installs the handler
    // that uses them.
    breaks = 0;
    go_on = 1;
    keyboard_fixture::SetUp();
  }
};

TEST_F(Keyboard, BlockPauseEndsAfterTheMainLoopTookNBlocks) {
  headless("@3 q");
  open_screen();
  for (int block = 0; block < 3; ++block) {
    // The tests at 0, 1 and 2 blocks find nothing; the third report completes @3 and frees the q.
    EXPECT_EQ(dos::kbhit(), 0) << block;
    dos::report_block_taken();
  }
  EXPECT_NE(dos::kbhit(), 0);
  EXPECT_EQ(dos::getch(), 'q');
}

TEST_F(Keyboard, BlockPauseCountsFromThePreviousKey) {
  headless("x @2 y");
  // These two blocks do not count toward @2, which starts only when x is read. After that one
  // block leaves y held and the second frees it.
  dos::report_block_taken();
  dos::report_block_taken();
  EXPECT_EQ(dos::getch(), 'x');
  dos::report_block_taken();
  EXPECT_EQ(dos::kbhit(), 0);
  dos::report_block_taken();
  EXPECT_NE(dos::kbhit(), 0);
}

TEST_F(Keyboard, AWaitingReadEndsABlockPauseAtOnce) {
  headless("@1000000 Space");
  open_screen();
  EXPECT_EQ(dos::kbhit(), 0);
  // A program that waits in a read takes no blocks, so a pause counted in blocks would never end
  // there.
  EXPECT_EQ(dos::getch(), ' ');
}

TEST_F(Keyboard, ExtendedKeysComeAsZeroAndTheScanCode) {
  headless("Left F12 Ctrl-C");
  EXPECT_EQ(dos::getch(), 0);
  EXPECT_NE(dos::kbhit(), 0) << "the scan code is still waiting";
  EXPECT_EQ(dos::getch(), 75);
  EXPECT_EQ(dos::getch(), 0);
  EXPECT_EQ(dos::getch(), 134);
  // Ctrl-C is a plain character code and takes one read, where Left and F12 take two each.
  EXPECT_EQ(dos::getch(), 3);
}

TEST_F(Keyboard, CtrlBreakRunsInsideTheNextKeyboardOrConsoleCall) {
  headless("@1000000");
  open_screen();
  host::request_break();
  EXPECT_EQ(breaks, 0) << "the signal only notes it";
  EXPECT_NE(dos::kbhit(), 0) << "the program is to end: a key test finds Esc";
  EXPECT_EQ(breaks, 1);
  EXPECT_NE(dos::kbhit(), 0);
  EXPECT_EQ(breaks, 1) << "once per Ctrl-Break";

  host::request_break();
  // The call itself runs the handler, even when it has nothing to print.
  dos::console_printf("%s", "");
  EXPECT_EQ(breaks, 2);
}

TEST_F(Keyboard, CtrlBreakEndsAWaitingReadWithTheBiosWord) {
  headless(nullptr);
  open_screen();  // headless without a script: no key ever comes
  // The test's own thread is inside getch, so another one has to ask for the break. The 20 ms make
  // it likely, though not certain, that the read is already waiting.
  std::thread breaker([] {
    usleep(20000);
    host::request_break();
  });
  // The BIOS word is 0, handed out over two reads like an extended key whose scan code is 0.
  EXPECT_EQ(dos::getch(), 0);
  EXPECT_EQ(dos::getch(), 0);
  breaker.join();
  EXPECT_EQ(breaks, 1);
  // The program is to end: a prompt's next read gets Esc instead of waiting.
  EXPECT_EQ(dos::getch(), 27);
  EXPECT_NE(dos::kbhit(), 0);
  EXPECT_EQ(breaks, 1);
}

// After the two zeros a script that still has keys goes on with them, whereas the test above,
// without a script, gets Esc.
TEST_F(Keyboard, ACtrlBreakAtAReadLeavesTheNextScriptKeyWaiting) {
  headless("a b");
  host::request_break();
  EXPECT_EQ(dos::getch(), 0) << "the read ends with the BIOS word";
  EXPECT_EQ(dos::getch(), 0);
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(dos::getch(), 'a') << "the key that was next is still next";
  EXPECT_EQ(dos::getch(), 'b');
}

TEST_F(Keyboard, ScriptBreakRunsTheHandler) {
  headless("Break a Break");
  // A key test runs the handler and still answers that a key is there. A read that meets a Break
  // ends with the two zeros instead.
  EXPECT_NE(dos::kbhit(), 0);
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(dos::getch(), 'a');
  EXPECT_EQ(dos::getch(), 0);  // a read that met the Break
  EXPECT_EQ(dos::getch(), 0);
  EXPECT_EQ(breaks, 2);
}

TEST_F(Keyboard, AHandlerThatReturnsZeroEndsTheProgramWithCodeOne) {
  // EXPECT_EXIT runs the statement in a child process, so the go_on = 0 in it does not reach this
  // one.
  EXPECT_EXIT(
      {
        go_on = 0;
        headless("Break");
        dos::kbhit();
      },
      testing::ExitedWithCode(1), "");
}

TEST_F(Keyboard, HeadlessScriptUsedUpBreaksOnceThenEsc) {
  headless("q");
  open_screen();
  EXPECT_EQ(dos::getch(), 'q');
  // Taking the last key does not break yet; the next key call finds the script used up and does.
  EXPECT_EQ(breaks, 0);
  EXPECT_NE(dos::kbhit(), 0);
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(dos::getch(), 27);
  EXPECT_EQ(dos::getch(), 27);
  EXPECT_NE(dos::kbhit(), 0);
  EXPECT_EQ(breaks, 1);
}

TEST_F(Keyboard, HeadlessWithoutScriptNoKeyWhileTheScreenIsOpen) {
  keys_on_stdin keys("ab");
  headless(nullptr);
  EXPECT_NE(dos::kbhit(), 0) << "before the screen opens, standard input";
  EXPECT_EQ(dos::getch(), 'a');
  open_screen();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(dos::kbhit(), 0);
  // The b stayed unread in standard input while the screen was open, and in text mode it is the
  // next key.
  dos::set_video_mode(0x03);
  EXPECT_EQ(dos::getch(), 'b');
  EXPECT_EQ(dos::getch(), 27) << "at the end of input a wait returns at once";
  // The end of input is no key to a test, although a read gets Esc. A used-up headless script
  // differs: there the test finds a key as well.
  EXPECT_EQ(dos::kbhit(), 0);
}

TEST_F(Keyboard, ScriptKeysGoToConsoleWaitsBeforeTheScreenOpens) {
  // A fall back to standard input would show as 'z' where Esc is expected.
  keys_on_stdin keys("z");
  headless("x");
  EXPECT_EQ(dos::getch(), 'x');
  // Headless, the script's end is a Ctrl-Break and Esc, not standard input.
  EXPECT_EQ(dos::getch(), 27);
  EXPECT_EQ(breaks, 1);
}

TEST_F(Keyboard, WithAWindowTheUsedUpScriptHandsOverToTheTerminal) {
  keys_on_stdin keys("z");
  // The fixture's headless() would set cfg.headless, and that flag decides what follows the
  // script: with it a Ctrl-Break and Esc, without it standard input.
  host::keyboard::config cfg;
  cfg.headless = false;
  cfg.have_script = true;
  std::string error;
  ASSERT_TRUE(host::key_script::parse("x", &cfg.script, &error));
  host::keyboard::configure(cfg);
  EXPECT_EQ(dos::getch(), 'x');
  EXPECT_EQ(dos::getch(), 'z');
  EXPECT_EQ(breaks, 0);
}

TEST_F(Keyboard, UnconfiguredEveryKeyComesFromStandardInput) {
  // The length is given because the first byte is NUL, at which a plain C string would end.
  keys_on_stdin keys(std::string("\0;z", 3));
  open_screen();
  EXPECT_EQ(dos::getch(), 0);  // F1, as the bytes stand
  EXPECT_EQ(dos::getch(), 59);
  EXPECT_NE(dos::kbhit(), 0);
  EXPECT_EQ(dos::getch(), 'z');
  EXPECT_EQ(dos::getch(), 27);
}

namespace machine = pc::machine;

// Counts the posted events that ran; a test sets it to 0 before posting one.
int events_run = 0;
void count_event() { ++events_run; }

TEST_F(Keyboard, AWaitingLoopHaltsTheMachineFromItsEighthEmptyKeyTestUntilTheNextEvent) {
  headless("@1000000");
  open_screen();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(dos::kbhit(), 0);
  EXPECT_EQ(machine::now(), 0) << "a loop that only looks a few times does not halt";
  EXPECT_EQ(dos::kbhit(), 0);
  EXPECT_EQ(machine::now(), 4'000'000) << "then it halts, for 4 ms at most";
  events_run = 0;
  machine::schedule(machine::device::sound_card, {5'000'000, 5'000'000, true}, count_event);
  // The loop is still idle, so a single further test halts again, from 4 ms to the event due at 5
  // ms, which runs within the call.
  EXPECT_EQ(dos::kbhit(), 0);
  EXPECT_EQ(machine::now(), 5'000'000) << "or until the next event";
  EXPECT_EQ(events_run, 1);
  dos::report_block_taken();
  // The report ended the idle run, so this empty test does not halt and the clock stands still.
  EXPECT_EQ(dos::kbhit(), 0);
  EXPECT_EQ(machine::now(), 5'000'000) << "a block taken: the loop is busy again";
}

// How long the halt of an idle key loop lasts, on the standing clock (which an
// idle processor moves on by the halt): until the interrupt that a posted event
// brings, where nothing else needs a look before it.
struct halt_case {
  const char* what;
  const char* script;  // nullptr: none, the keys come from standard input
  bool screen_open;
  machine::nanoseconds event_due;  // of a watched event posted; never: none
  bool screen_changes;             // after the first frame was handed over
  // Noted through signals::break_noted alone, without request_break, so the key tests still answer
  // 0 and the loop can go idle.
  bool break_noted;
  // The clock stands at 0 until the halt, so this point in time is also the halt's length.
  machine::nanoseconds ends_at;
  bool at_most;  // the halt ends by ends_at rather than at it
};
// GoogleTest finds this overload through the argument's namespace and prints the case's words
// instead of the bytes of the struct.
void PrintTo(const halt_case& c, std::ostream* os) { *os << c.what; }

constexpr machine::nanoseconds ms = 1'000'000;

class KeyTestHalt : public Keyboard, public testing::WithParamInterface<halt_case> {};

TEST_P(KeyTestHalt, LastsUntilWhatNeedsALookFirst) {
  const halt_case& c = GetParam();
  // With no script and the screen closed, the key tests look at standard input and must find
  // nothing there.
  keys_on_stdin nothing("");
  headless(c.script);
  if (c.screen_open) open_screen();
  if (c.break_noted) host::signals::break_noted();
  events_run = 0;
  if (c.event_due != machine::never)
    machine::schedule(machine::device::sound_card, {c.event_due, c.event_due, true}, count_event);
  EXPECT_EQ(dos::kbhit(), 0) << "the first frame is handed over here";
  if (c.screen_changes) {
    pc::io::out(0x3C8, 1);  // DAC register 1 to full white
    // The DAC takes red, green and blue in turn, six bits each, so 63 three times is white. Coming
    // after the first frame, this is a change still to be shown, which limits the halt.
    for (int i = 0; i < 3; ++i) pc::io::out(0x3C9, 63);
  }
  // Seven tests after the one above make eight, the first at which an idle loop halts, so the
  // clock shows exactly one halt.
  for (int i = 1; i < 8; ++i) ASSERT_EQ(dos::kbhit(), 0);
  if (c.at_most) {
    EXPECT_GT(machine::now(), 0) << c.what;
    EXPECT_LE(machine::now(), c.ends_at) << c.what;
  } else {
    EXPECT_EQ(machine::now(), c.ends_at) << c.what;
  }
  // The event may run only if the halt reached its time: due at 30 ms with a halt of 4 ms, it must
  // still be waiting.
  EXPECT_EQ(events_run, machine::now() == c.event_due ? 1 : 0) << c.what;
}

// A posted event lets the halt last beyond 4 ms: one due at 30 ms is waited for in full, one at
// 1000 ms only up to the timer tick at 54.925 ms. Terminal keys or a noted Ctrl-Break bring the 4
// ms back, and a timed script key or a pending frame sets a limit of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyTestHalt,
    testing::Values(
        halt_case{"a block in flight: until its end", "@1000000", true, 30 * ms, false, false, 30 * ms,
                  false},
        halt_case{"a block far off: a timer tick", "@1000000", true, 1000 * ms, false, false, 54'925'000,
                  false},
        halt_case{"nothing posted: 4 ms", "@1000000", true, machine::never, false, false, 4 * ms, false},
        halt_case{"the terminal's keys: 4 ms", nullptr, false, 30 * ms, false, false, 4 * ms, false},
        halt_case{"after a Ctrl-Break: 4 ms", "@1000000", true, 30 * ms, false, true, 4 * ms, false},
        halt_case{"a script's timed key: by its time", "wait:20 q", true, 1000 * ms, false, false, 20 * ms,
                  true},
        halt_case{"a change held for the next frame: by that frame", "@1000000", true, 1000 * ms, true,
                  false, 16'667'000, true}),
    support::named_cases{});

TEST_F(Keyboard, ACtrlBreakFromAnotherThreadWakesAHaltedProcessor) {
  headless("@1000000");
  pc::cpu::woken();
  // The thread is joined before the check, so the outcome does not depend on timing.
  std::thread([] { host::request_break(); }).join();
  EXPECT_TRUE(pc::cpu::woken()) << "a halt in progress ends, one to come does not start";
}

TEST_F(Keyboard, TheBufferHoldsFifteenKeys) {
  headless(nullptr);
  // Twenty keys meet room for fifteen: a to o are kept and the newest five, p to t, are dropped.
  for (int k = 0; k < 20; ++k) host::keyboard::push_key('a' + k);
  for (int k = 0; k < 15; ++k) EXPECT_EQ(dos::getch(), 'a' + k);
  // The buffer is empty by now, so the next read turns to standard input, whose end gives Esc. A
  // sixteenth key kept would show up as 'p'.
  keys_on_stdin nothing("");
  EXPECT_EQ(dos::getch(), 27);
}

}  // namespace
