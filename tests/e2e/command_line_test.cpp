// SPDX-License-Identifier: MIT
// The command line and the BLASTER variable as the user meets them: the help,
// the messages for what is not understood, and the refusals at start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run.h"
#include "ui/help_text.h"

namespace {

const std::string banner = "You have been using Vuly v.4(SB)\n";

const std::vector<std::string> headless = {"--headless", "--fast", "--source=silence"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(CommandLine, HelpPrintsEighteenLinesAndEndsWithCodeZero) {
  const std::string help = help_text;
  const std::vector<std::string> cases[] = {{"-?"}, {"-h"}, {"MY.INI", "-S8000", "-H"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    e2e::result r = e2e::run(with(headless, args));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, help);
  }
}

TEST(CommandLine, AnUnrecognisedSwitchWaitsForAKeyAndGoesOn) {
  // The x answers "Hit any key", the q ends the program.
  e2e::result r = e2e::run(with(headless, {"--keys=x q", "-X"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Ignoring unrecognized switch: -X\nHit any key to continue...\n", 0), 0u)
      << r.out;
  EXPECT_NE(r.out.find(banner), std::string::npos) << r.out;
}

TEST(CommandLine, AnUnrecognisedParameterCostsOnlyAMessage) {
  // A first argument that begins with a slash names no settings file.
  e2e::result r = e2e::run(with(headless, {"--keys=q", "/x"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Ignoring unrecognized parameter: /x  (use -? for help)\n", 0), 0u) << r.out;
  EXPECT_EQ(r.out.find("Hit any key"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(banner), std::string::npos) << r.out;
}

TEST(CommandLine, TheCardIsWhereBlasterSaysItIs) {
  // With the card moved, the defaults would not find it: the run shows that the
  // variable reached the driver.
  e2e::options opt;
  opt.env = {"BLASTER=A240 I7 D3 H5 P330 T6"};
  e2e::result r = e2e::run(
      with(headless, {"--card-port=240", "--card-dma=3", "--card-irq=7", "--keys=@3 q"}), opt);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(banner), std::string::npos) << r.out;
}

TEST(CommandLine, RefusalsAtStartUp) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* blaster;  // or nullptr
    std::string out;
  } cases[] = {
      {"DMA channel 4", {}, "BLASTER=A220 I5 D4", "Only DMA channels 1-3 are supported.\n"},
      {"IRQ 8", {}, "BLASTER=A220 I8 D1", "Only IRQs up to 7 are supported.\n"},
      {"IRQ 10", {}, "BLASTER=A220 I10 D1", "Only IRQs up to 7 are supported.\n"},
      {"a negative IRQ", {}, "BLASTER=A220 I-1 D1", "Only IRQs up to 7 are supported.\n"},
      {"a settings file name of 20 characters", {"twenty-characters-xy", "-?"}, nullptr,
       "Settings file name too long (19 characters at most): twenty-characters-xy\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    e2e::options opt;
    if (c.blaster) opt.env = {c.blaster};
    e2e::result r = e2e::run(with(headless, with({"--keys=q"}, c.args)), opt);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(CommandLine, ANameOfNineteenCharactersIsTaken) {
  e2e::result r = e2e::run(with(headless, {"--keys=q", "nineteen-characters"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.find("too long"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(banner), std::string::npos) << r.out;
}

TEST(CommandLine, ANegativeDmaChannelIsRefusedAtCaptureStart) {
  e2e::options opt;
  opt.env = {"BLASTER=A220 I5 D-1"};
  e2e::result r = e2e::run(with(headless, {"--keys=q"}), opt);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.out.find("Error resetting SB DMA channel."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Only DMA channels"), std::string::npos) << r.out;
}

}  // namespace
