// SPDX-License-Identifier: MIT
// --record-keys: a scripted run recorded with --fast replays from its record
// byte for byte (settings saved, spectra exported, the final screen), the record
// survives a killed run, and a file that cannot be written is refused at launch.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/run.h"

namespace {

e2e::result run_in(const std::string& dir, std::vector<std::string> args, int timeout_ms = 60000) {
  e2e::options opt;
  opt.cwd = dir;
  opt.timeout_ms = timeout_ms;
  args.insert(args.begin(), {"--headless", "--fast"});
  return e2e::run(args, opt);
}

// What a run leaves behind that must come out the same in its replay.
const char* const outputs[] = {"screen.ppm", "A.TXT", "B.TXT", "C.TXT", "RUN.INI"};

TEST(RecordKeys, AScriptedFastRunReplaysFromItsRecordByteForByte) {
  // Wall-clock pauses, which no replay can repeat, between keys of the live
  // display (decay on, so that one pass more or less shows), a freeze with an
  // export whose message a key ends and one whose message runs out, a key that
  // has no token, and S with its prompt.
  const std::vector<std::string> run = {
      "--source=sweep:100-10000,1", "--screenshot=screen.ppm",
      "--keys=D wait:15 w wait:7 Right wait:12 f wait:9 Up Space K K Enter \"A.TXT\" Enter wait:200 "
      "J Enter \"B.TXT\" Enter wait:4500 L Space wait:20 Enter wait:5 Space J Enter \"C.TXT\" "
      "Enter wait:100 Space wait:30 S Backspace Backspace Backspace Backspace Backspace Backspace "
      "Backspace Backspace \"RUN.INI\" Enter wait:10 q"};
  const std::string first = e2e::temp_dir(), again = e2e::temp_dir();
  std::vector<std::string> args = run;
  args.push_back("--record-keys=run.keys");
  e2e::result r = run_in(first, args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string record = e2e::read_file(first + "/run.keys");
  ASSERT_NE(record.find("@0 \"A.TXT\"\n"), std::string::npos) << record;
  // Only the key after the message that ran out waits; the one that ended the
  // other message needs no wait.
  const size_t wait = record.find("wait:");
  EXPECT_NE(wait, std::string::npos) << record;
  EXPECT_EQ(record.find("wait:", wait + 1), std::string::npos) << record;

  r = run_in(again, {"--source=sweep:100-10000,1", "--screenshot=screen.ppm",
                     "--keys-file=" + first + "/run.keys"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* name : outputs) {
    const std::string made = e2e::read_file(first + "/" + name);
    EXPECT_FALSE(made.empty()) << name;
    EXPECT_TRUE(made == e2e::read_file(again + "/" + name)) << name << " differs in the replay";
  }
}

TEST(RecordKeys, AKilledRunKeepsTheKeysItRead) {
  const std::string dir = e2e::temp_dir();
  e2e::result r = run_in(dir, {"--source=tone:1000", "--record-keys=run.keys",
                               "--keys=@3 w @2 Left wait:600000"},
                         1500);
  EXPECT_TRUE(r.timed_out) << "killed with SIGKILL";
  EXPECT_EQ(e2e::read_file(dir + "/run.keys"), "@3 w\n@2 Left\n");
}

TEST(RecordKeys, AFileThatCannotBeWrittenIsRefusedAtLaunch) {
  const std::string dir = e2e::temp_dir();
  e2e::write_file(dir + "/run.keys", "q\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--record-keys=" + dir + "/missing/run.keys"},
        std::vector<std::string>{"--record-keys=" + dir},
        std::vector<std::string>{"--keys-file=" + dir + "/run.keys", "--record-keys=" + dir + "/run.keys"}}) {
    std::vector<std::string> all = args;
    all.push_back("--source=silence");
    const e2e::result r = run_in(dir, all);
    EXPECT_EQ(r.exit_code, 2) << args.back();
    EXPECT_EQ(r.err.rfind("vuly: --record-keys=", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(r.out, "") << "nothing ran";
  }
  EXPECT_EQ(e2e::read_file(dir + "/run.keys"), "q\n") << "the script being replayed is left alone";
}

}  // namespace
