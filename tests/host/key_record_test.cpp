// SPDX-License-Identifier: MIT
// Recording keys as a key script: the tokens written, and the gate that lets a
// new key reach a key test only where a replay of the record would show it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "host/keyboard_fixture.h"
#include "platform/api/dos.h"
#include "platform/host/base/bios_keys.h"
#include "platform/host/base/stats.h"
#include "platform/host/bios/keyboard.h"
#include "platform/host/session/key_record.h"
#include "platform/host/session/key_script.h"
#include "platform/host/window/display.h"

namespace {

namespace bios = host::bios;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int go_on() { return 1; }

class KeyRecord : public keyboard_fixture {
 protected:
  KeyRecord() : keyboard_fixture(go_on) {}
  void SetUp() override {
    keyboard_fixture::SetUp();
    path_ = testing::TempDir() + "/vuly-record-" + std::to_string(getpid()) + ".keys";
    std::string why;
    ASSERT_TRUE(host::key_record::open(path_, "", &why)) << why;
  }
  void TearDown() override {
    keyboard_fixture::TearDown();
    std::remove(path_.c_str());
  }
  void headless_screen(const char* script) {
    headless(script);
    open_screen();
  }
  // One pass of the main loop: the key test that decides whether it takes a
  // block, which it then takes.
  static bool pass_takes_block() {
    if (dos::kbhit()) return false;
    dos::report_block_taken();
    return true;
  }
  // The main loop until a key is waiting at the top of a pass.
  static void loop_until_key() {
    for (int i = 0; i < 100000 && !dos::kbhit(); ++i) pass_takes_block();
  }
  static int read_key() {
    const int key = dos::getch();
    return key == 0 ? bios::extended(dos::getch()) : key;
  }
  std::string record() const { return read_file(path_); }

  std::string path_;
};

TEST_F(KeyRecord, EachKeyComesWithTheBlocksTakenSinceTheOneBefore) {
  headless_screen("@3 w @2 Left Ctrl-A At F5 @1 q");
  for (int key : {int('w'), bios::extended(bios::scan::left), 1, int('@'),
                  bios::extended(bios::scan::f1 + 4), int('q')}) {
    loop_until_key();
    EXPECT_EQ(read_key(), key);
  }
  EXPECT_EQ(record(), "@3 w\n@2 Left\n@0 Ctrl-A\n@0 At\n@0 F5\n@1 q\n");
}

TEST_F(KeyRecord, CharactersTypedAtAWaitingReadAreOneText) {
  headless_screen("S \"MY.INI\" Enter @4 q");
  loop_until_key();
  EXPECT_EQ(read_key(), 'S');
  for (char c : std::string("MY.INI\r")) EXPECT_EQ(read_key(), c);  // the prompt reads, no tests
  loop_until_key();
  EXPECT_EQ(read_key(), 'q');
  EXPECT_EQ(record(), "@0 S\n@0 \"MY.INI\"\n@0 Enter\n@4 q\n");
  std::vector<host::key_script::token> tokens;
  std::string error;
  EXPECT_TRUE(host::key_script::parse(record(), &tokens, &error)) << error;
}

TEST_F(KeyRecord, AKeyThatComesAfterATestFoundNoneWaitsForTheNextBlock) {
  using namespace host::key_record;
  EXPECT_TRUE(may_show(0, 10));
  test_answered(false, 10);
  EXPECT_FALSE(may_show(0, 20)) << "a replay shows nothing new at this count";
  test_answered(false, 20);
  EXPECT_TRUE(may_show(1, 30)) << "the first test after a block";
  test_answered(true, 30);
  EXPECT_TRUE(may_show(1, 40)) << "a key shown stays shown";
  key_taken('x', 1, 50);
  EXPECT_TRUE(may_show(1, 60)) << "right after a key, as a replay's @0";
  EXPECT_EQ(record(), "@1 x\n");
}

TEST_F(KeyRecord, TheGateOpensInAWaitOnTheClockAndAfterASecondWithoutBlocks) {
  using namespace host::key_record;
  EXPECT_TRUE(may_show(5, 1000));
  test_answered(false, 1000);
  EXPECT_FALSE(may_show(5, 2000));
  test_answered(false, 2000);
  clock_read(3000);
  EXPECT_TRUE(may_show(5, 3001)) << "the test after a clock read";
  test_answered(false, 3001);
  EXPECT_FALSE(may_show(5, 3002)) << "but not the one after that";
  test_answered(false, 3002);
  EXPECT_FALSE(may_show(5, 1'002'999));
  EXPECT_TRUE(may_show(5, 1'003'000)) << "a second after the last clock read";
}

TEST_F(KeyRecord, AKeyReadAfterAWaitOnTheClockRanOutIsRecordedBehindAWait) {
  using namespace host::key_record;
  key_taken(bios::enter, 7, 1'000'000);  // a prompt's Enter, then a timed message
  test_answered(false, 1'000'100);
  clock_read(1'000'200);
  test_answered(false, 1'000'300);
  clock_read(4'000'300);  // 3000 ms on, the message ends: no key came
  test_answered(false, 4'000'400);
  key_taken('J', 7, 4'500'000);  // read by a waiting read, never shown by a test
  // A key that ended the wait itself is shown by a test first and needs none.
  test_answered(false, 4'600'000);
  clock_read(4'600'100);
  test_answered(true, 4'600'200);
  key_taken('K', 7, 4'600'300);
  EXPECT_EQ(record(), "@7 Enter\nwait:4000 J\n@0 K\n");
}

TEST_F(KeyRecord, BreakIsRecordedWhereItRunsAndWaitsOutConsoleOutput) {
  headless_screen("@2 q");
  host::request_break();
  dos::console_printf("%s", "");
  EXPECT_EQ(record(), "") << "console output leaves it to the next key call";
  pass_takes_block();
  EXPECT_EQ(record(), "@0 Break\n");
  // The program is to end now: the next key test answers at once, and the read
  // takes the key that comes next, as a replay of the Break does.
  loop_until_key();
  EXPECT_EQ(read_key(), 'q');
  EXPECT_EQ(record(), "@0 Break\n@0 q\n");
}

TEST_F(KeyRecord, AKeyWithoutATokenIsRecordedAsOneTheAnalyserIgnoresAlike) {
  host::key_record::key_taken(bios::extended(bios::scan::page_up), 0, 1);
  EXPECT_EQ(record(), "@0 F11\n");
}

TEST_F(KeyRecord, OpeningReplacesAFileAndRefusesWhatIsNoRegularFileOrTheScript) {
  host::key_record::reset();
  std::ofstream(path_) << "old record\n";
  std::string why;
  ASSERT_TRUE(host::key_record::open(path_, "", &why)) << why;
  EXPECT_EQ(record(), "");
  host::key_record::reset();

  EXPECT_FALSE(host::key_record::open(path_, path_, &why));
  EXPECT_NE(why.find("--keys-file"), std::string::npos) << why;
  EXPECT_FALSE(host::key_record::open(testing::TempDir(), "", &why));
  const std::string fifo = path_ + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(host::key_record::open(fifo, "", &why)) << "a FIFO is refused without waiting";
  EXPECT_EQ(why, "not a regular file");
  std::remove(fifo.c_str());
  EXPECT_FALSE(host::key_record::open("/nonexistent/dir/run.keys", "", &why));
  EXPECT_FALSE(host::key_record::active());
}

}  // namespace
