// SPDX-License-Identifier: MIT
// The launcher as a user meets it: --help, --version, a bad host option or
// source refused before anything runs, and the tear-down on every way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/image.h"
#include "e2e/run.h"

namespace {

const std::string banner = "You have been using Vuly v.4(SB)\n";
const std::vector<std::string> headless = {"--headless", "--fast", "--source=silence"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

int lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

TEST(Launcher, HelpListsEveryHostOptionOnALineOfItsOwn) {
  const e2e::result r = e2e::run({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  for (const char* option :
       {"--source=SOURCE", "--fast", "--loop", "--until-end", "--headless", "--keys=SCRIPT",
        "--keys-file=PATH", "--screenshot=PATH", "--dir=PATH", "--data-dir", "--scale=N",
        "--card-port=HEX", "--card-dma=N", "--card-irq=N", "--no-card", "--stats",
        "--list-sources", "--help", "--version"}) {
    EXPECT_TRUE(std::regex_search(r.out, std::regex("(^|\n) +" + std::string(option) + " ")))
        << option << "\n" << r.out;
  }
  // Where the files go and how a device is chosen, for a user who has only --help.
  for (const char* told : {"\nFiles: the settings file", "--dir's or --data-dir's",
                           "from the folder the command was typed in", "vuly --list-sources",
                           "--source=capture:NAME", "capture:monitor is what the machine plays"})
    EXPECT_NE(r.out.find(told), std::string::npos) << told << "\n" << r.out;
  EXPECT_EQ(r.out.find(banner), std::string::npos) << "the analyser did not run";
}

TEST(Launcher, Version) {
  const e2e::result r = e2e::run({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "vuly 4.0\n");
}

TEST(Launcher, ABadHostOptionIsOneLineAndExitTwoBeforeAnythingRuns) {
  const struct {
    std::vector<std::string> args;
    const char* named;
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--scale=9"}, "--scale=9"},
      {{"--scale=x"}, "--scale=x"},
      {{"--card-port=G00"}, "--card-port=G00"},
      {{"--card-irq=12"}, "--card-irq=12"},
      {{"--keys=@ q"}, "@"},
      {{"--keys-file=no-such-file"}, "--keys-file=no-such-file"},
      {{"--fast", "--source=capture"}, "--fast"},
      {{"--headless=yes"}, "--headless=yes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    // -? would print the analyser's help: it must not get that far.
    const e2e::result r = e2e::run(with(with({"--headless"}, c.args), {"-?"}));
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
  }
}

// The longest run of one character in text.
size_t longest_run(const std::string& text, char c) {
  size_t longest = 0, run = 0;
  for (char t : text) longest = std::max(longest, run = t == c ? run + 1 : 0);
  return longest;
}

// A value too long to quote is cut at 60 characters wherever the line quotes it,
// and the reason follows whole; a name longer than its folder allows is refused
// at launch, whatever the output.
TEST(Launcher, ARefusalOfALongValueQuotesSixtyCharactersAndTheWholeReason) {
  const std::string deep = std::string(200, 'd') + "/" + std::string(200, 'd') + "/x.png";
  const std::string too_long = std::string(300, 'd');
  const struct {
    std::string option;
    const char* reason;
  } cases[] = {
      {"--screenshot=" + deep, ": No such file or directory"},
      {"--screenshot=" + too_long + ".png", ": File name too long"},
      {"--screenshot=" + too_long + ".ppm", ": File name too long"},
      {"--record-keys=" + too_long, ": File name too long"},
      {"--keys-file=" + too_long, ": File name too long"},
      {"--source=file:" + too_long, ": File name too long"},
      {"--source=raw:" + too_long, ": File name too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option.substr(0, 20));
    const e2e::result r = e2e::run(with(headless, {"--keys=q", c.option}));
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_LE(longest_run(r.err, 'd'), 60u) << r.err;
  }
}

TEST(Launcher, ASourceThatCannotBeOpenedEndsBeforeTheScreenOpens) {
  const std::string dir = e2e::temp_dir();
  e2e::options opt;
  opt.cwd = dir;
  const e2e::result r = e2e::run(
      {"--headless", "--source=file:missing.wav", "--keys=q", "--screenshot=s.png"}, opt);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("missing.wav"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir + "/s.png"));
}

// A live device is opened when the card starts its first transfer; a q at once
// may end the program while that open is under way. Either the device was never
// asked for (nothing said, exit 0) or its failure is told, and then the run did
// not succeed. Many runs, for the ones where the open ends during the tear-down.
TEST(Launcher, ALiveSourceThatFailsWhileTheProgramEndsIsNoSuccess) {
  for (int run = 0; run < 50; ++run) {
    const e2e::result r =
        e2e::run({"--headless", "--source=capture:no-such-device-anywhere", "--keys=q"});
    SCOPED_TRACE(r.err);
    if (r.err.empty()) {
      EXPECT_EQ(r.exit_code, 0);
    } else {
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(lines(r.err), 1);
    }
  }
}

TEST(Launcher, ListSourcesEndsAtOnce) {
  const e2e::result r = e2e::run({"--list-sources"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.find(banner), std::string::npos);
}

TEST(Launcher, AKeysFileDrivesTheRun) {
  const std::string dir = e2e::temp_dir();
  e2e::write_file(dir + "/keys.txt", "@2\nx\nq\n");
  e2e::options opt;
  opt.cwd = dir;
  const e2e::result r = e2e::run(with(headless, {"--keys-file=keys.txt", "--stats"}), opt);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(banner), std::string::npos);
  EXPECT_NE(r.err.find("blocks: 2\n"), std::string::npos) << r.err;
}

TEST(Launcher, AHeadlessScriptThatRunsOutEndsLikeCtrlBreak) {
  const e2e::result r = e2e::run(with(headless, {"--keys=x y"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(banner), std::string::npos) << r.out;
}

TEST(Launcher, StatsAreOneLabelledLineEach) {
  const e2e::result r = e2e::run(with(headless, {"--keys=@5 q", "--stats"}));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* label : {"blocks", "passes", "elapsed seconds", "blocks per second",
                            "mean pass ms", "worst pass ms", "recording fraction"}) {
    EXPECT_TRUE(std::regex_search(r.err, std::regex("(^|\n)" + std::string(label) +
                                                    ": [0-9]+(\\.[0-9]+)?\n")))
        << label << "\n" << r.err;
  }
  // With --fast the card's time is not the clock's: no block has a time to count
  // the wait to the screen from.
  EXPECT_EQ(r.err.find("sound to screen"), std::string::npos) << r.err;
}

// In real time every block shown counts from its last sample to the frame that
// shows it (headless, the frame a window would have been handed).
TEST(Launcher, StatsInRealTimeGiveSoundToScreen) {
  const e2e::result r =
      e2e::run({"--headless", "--source=tone:1000", "-F64", "--keys=wait:300 q", "--stats"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::smatch median, worst;
  ASSERT_TRUE(std::regex_search(r.err, median, std::regex("\nsound to screen median ms: ([0-9.]+)\n")))
      << r.err;
  ASSERT_TRUE(std::regex_search(r.err, worst, std::regex("\nsound to screen worst ms: ([0-9.]+)\n")))
      << r.err;
  EXPECT_LE(std::stod(median[1]), std::stod(worst[1])) << r.err;
}

// An exit from inside the program (here the capture failure that follows a card
// that is not there) goes through the same tear-down as a normal end: the
// screenshot of the screen that was open, and the stats.
TEST(Launcher, AnExitFromInsideTheProgramStillTearsDown) {
  const std::string dir = e2e::temp_dir();
  e2e::options opt;
  opt.cwd = dir;
  const e2e::result r =
      e2e::run(with(headless, {"--no-card", "--keys=q", "--screenshot=s.ppm", "--stats"}), opt);
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_EQ(r.out.find(banner), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("blocks: 0\n"), std::string::npos) << r.err;
  const e2e::image img = e2e::read_ppm(dir + "/s.ppm");
  EXPECT_TRUE(img.ok());
}

// A screenshot whose folder is not there is found out before the run, not after.
TEST(Launcher, AScreenshotIntoAFolderThatIsNotThereIsRefusedAtLaunch) {
  const e2e::result r = e2e::run(with(headless, {"--keys=q", "--screenshot=no/such/dir/s.png"}));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vuly: --screenshot=no/such/dir/s.png: no/such/dir: No such file or directory "
                   "(see vuly --help)\n");
}

// Its folder removed during the run, the screenshot fails at shut-down: told, and
// the run does not count as a success.
TEST(Launcher, AScreenshotThatFailsAtShutDownIsToldAndExitsOne) {
  const std::string dir = e2e::temp_dir();
  std::filesystem::create_directory(dir + "/shots");
  e2e::options opt;
  opt.cwd = dir;
  opt.input = "";
  // The folder goes after launch: the script's pause lets it.
  std::thread remover([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    std::filesystem::remove_all(dir + "/shots");
  });
  const e2e::result r =
      e2e::run({"--headless", "--source=silence", "--keys=wait:2000 q", "--screenshot=shots/s.png"}, opt);
  remover.join();
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.out.find(banner), std::string::npos);
  EXPECT_NE(r.err.find("vuly: --screenshot: shots"), std::string::npos) << r.err;
}

}  // namespace
