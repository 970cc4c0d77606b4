// SPDX-License-Identifier: MIT
// The host options: each one, its malformed forms, unknown options, and the
// arguments handed on to the analyser in their order.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/session/host_options.h"

namespace {

// Feeds command lines to parse_host_options and checks the parts of its result: ok with an error
// line, the options filled in, and program_args, which is left for the analyser. The helper builds
// an argument array like the one main gets, so a test lists only the arguments that matter to it.
// Bad values, clashing options, and unusable files or folders are all refused during parsing, with
// one short line that names the culprit. Tests that need a key file write it to the temporary
// folder and remove it at the end.
host::options::parse_result parse(std::vector<std::string> args) {
  args.insert(args.begin(), "vuly");
  // Holds pointers into the strings of args, so args must not change any more; the program name
  // had to go in before this.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  // As for main, a null pointer follows the last argument without being counted, which is why the
  // call passes args.size() and not argv.size().
  argv.push_back(nullptr);
  return host::options::parse_host_options(int(args.size()), argv.data());
}

TEST(HostOptions, AnalyserArgumentsKeepTheirOrderAndTheProgramName) {
  const host::options::parse_result r =
      parse({"--headless", "MY.INI", "--source=tone:1000", "-S22050", "--fast", "-LA", "/x"});
  ASSERT_TRUE(r.ok) << r.error;
  // Host options are taken out wherever they stand. Three of the seven arguments are the host's,
  // and the other four follow the program name, unchanged and in order.
  EXPECT_EQ(r.program_args, (std::vector<std::string>{"vuly", "MY.INI", "-S22050", "-LA", "/x"}));
  EXPECT_TRUE(r.options.headless);
  EXPECT_TRUE(r.options.fast);
  EXPECT_EQ(r.options.source, "tone:1000");
}

TEST(HostOptions, DefaultsWithoutOptions) {
  const host::options::parse_result r = parse({});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.program_args, std::vector<std::string>{"vuly"});
  const host::options::host_options& o = r.options;
  EXPECT_EQ(o.source, "capture");
  EXPECT_EQ(o.card_port, 0x220);
  EXPECT_EQ(o.card_dma, 1);
  EXPECT_EQ(o.card_irq, 5);
  // Zero can only mean that no scale was given, as --scale=0 itself is refused.
  EXPECT_EQ(o.scale, 0);
  // One failure covers all these flags, so it says that some flag is set but not which.
  EXPECT_FALSE(o.fast || o.loop || o.until_end || o.headless || o.have_keys || o.no_card ||
               o.stats || o.list_sources || o.help || o.version);
  EXPECT_TRUE(o.screenshot.empty());
  EXPECT_TRUE(o.dir.empty());
  EXPECT_FALSE(o.data_dir);
}

// --fast comes with a source here because the default one, capture, would have it refused. --dir
// and --data-dir clear each other, so after parsing at most one of them is set.
TEST(HostOptions, EachOptionSetsItsField) {
  using opts = host::options::host_options;
  // The card port is read as hexadecimal without a prefix: 240 gives 0x240. The highest one taken
  // is FFF0, whose 16 ports end exactly at FFFF.
  const struct {
    std::vector<std::string> args;
    bool (*check)(const opts&);
  } cases[] = {
      {{"--source=file:a b.wav"}, [](const opts& o) { return o.source == "file:a b.wav"; }},
      {{"--fast", "--source=silence"}, [](const opts& o) { return o.fast; }},
      {{"--loop"}, [](const opts& o) { return o.loop; }},
      {{"--until-end"}, [](const opts& o) { return o.until_end; }},
      {{"--headless"}, [](const opts& o) { return o.headless; }},
      {{"--keys=@8 Space q"}, [](const opts& o) { return o.have_keys && o.keys == "@8 Space q"; }},
      {{"--keys="}, [](const opts& o) { return o.have_keys && o.keys.empty(); }},
      {{"--screenshot=./s.png"}, [](const opts& o) { return o.screenshot == "./s.png"; }},
      {{"--screenshot=S.PPM"}, [](const opts& o) { return o.screenshot == "S.PPM"; }},
      {{"--scale=1"}, [](const opts& o) { return o.scale == 1; }},
      {{"--scale=8"}, [](const opts& o) { return o.scale == 8; }},
      {{"--card-port=240"}, [](const opts& o) { return o.card_port == 0x240; }},
      {{"--card-port=fff0"}, [](const opts& o) { return o.card_port == 0xFFF0; }},
      {{"--card-port=0"}, [](const opts& o) { return o.card_port == 0; }},
      {{"--card-dma=3"}, [](const opts& o) { return o.card_dma == 3; }},
      {{"--card-dma=0"}, [](const opts& o) { return o.card_dma == 0; }},
      {{"--card-irq=7"}, [](const opts& o) { return o.card_irq == 7; }},
      {{"--no-card"}, [](const opts& o) { return o.no_card; }},
      {{"--stats"}, [](const opts& o) { return o.stats; }},
      {{"--list-sources"}, [](const opts& o) { return o.list_sources; }},
      {{"--help"}, [](const opts& o) { return o.help; }},
      {{"--version"}, [](const opts& o) { return o.version; }},
      {{"--scale=2", "--scale=5"}, [](const opts& o) { return o.scale == 5; }},  // the last wins
      {{"--dir=/tmp"}, [](const opts& o) { return o.dir == "/tmp" && !o.data_dir; }},
      {{"--dir=."}, [](const opts& o) { return o.dir == "."; }},
      {{"--data-dir"}, [](const opts& o) { return o.data_dir && o.dir.empty(); }},
      // The two name one folder: the last wins.
      {{"--dir=/tmp", "--data-dir"}, [](const opts& o) { return o.data_dir && o.dir.empty(); }},
      {{"--data-dir", "--dir=/tmp"}, [](const opts& o) { return !o.data_dir && o.dir == "/tmp"; }},
  };
  for (const auto& c : cases) {
    const host::options::parse_result r = parse(c.args);
    // Has to stand before the assertions, so that a refused row, which ends the whole test, is
    // still named by its first argument.
    SCOPED_TRACE(c.args.front());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(c.check(r.options));
    // Only the program name is left: a host option must not reach the analyser.
    EXPECT_EQ(r.program_args.size(), 1u);
  }
}

// Numbers are read strictly, with no sign, blank or trailing letter. Some rows are refused for a
// pair of options: --fast clashes with a capture source in either order, and --play with --fast
// even for a tone.
TEST(HostOptions, MalformedAndUnknownOptionsAreNamed) {
  const struct {
    std::vector<std::string> args;
    std::string named;  // the error line names this
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--"}, "--"},
      {{"--Headless"}, "--Headless"},
      {{"--fast=1"}, "--fast=1"},
      {{"--help=me"}, "--help=me"},
      {{"--source"}, "--source"},
      {{"--source="}, "--source="},
      {{"--scale=0"}, "--scale=0"},
      {{"--scale=9"}, "--scale=9"},
      {{"--scale="}, "--scale="},
      {{"--scale=2x"}, "--scale=2x"},
      {{"--scale=-1"}, "--scale=-1"},
      {{"--scale=+2"}, "--scale=+2"},
      {{"--scale= 2"}, "--scale= 2"},
      {{"--scale=99999999999999999999"}, "--scale=99999999999999999999"},
      {{"--card-port=0x220"}, "--card-port=0x220"},
      {{"--card-port=xyz"}, "--card-port=xyz"},
      {{"--card-port=FFF1"}, "--card-port=FFF1"},  // its 16 ports would pass FFFFh
      {{"--card-port=10000"}, "--card-port=10000"},
      {{"--card-port="}, "--card-port="},
      {{"--card-dma=4"}, "--card-dma=4"},
      {{"--card-dma=one"}, "--card-dma=one"},
      {{"--card-irq=8"}, "--card-irq=8"},
      {{"--card-irq=-5"}, "--card-irq=-5"},
      {{"--screenshot=shot.bmp"}, "--screenshot=shot.bmp"},
      {{"--screenshot=.png"}, "--screenshot=.png"},
      // Found out at launch, not after the run.
      {{"--screenshot=/nonexistent/s.png"}, "/nonexistent: No such file or directory"},
      {{"--screenshot=/dev/null/s.png"}, "/dev/null: Not a directory"},
      // A folder that is not there is refused, not made.
      {{"--dir=/nonexistent"}, "--dir=/nonexistent: No such file or directory"},
      {{"--dir=/dev/null"}, "--dir=/dev/null: not a folder"},
      {{"--dir="}, "--dir=: names no folder"},
      {{"--dir"}, "--dir needs a value"},
      {{"--data-dir=/tmp"}, "--data-dir takes no value"},
      {{"--keys=Foo"}, "Foo"},
      {{"--keys=q @"}, "@"},
      {{"--keys-file=/nonexistent/keys.txt"}, "--keys-file=/nonexistent/keys.txt"},
      {{"--keys-file=/"}, "--keys-file=/"},
      {{"--fast"}, "--fast"},  // with the default source, capture
      {{"--fast", "--source=capture:USB"}, "capture:USB"},
      {{"--source=capture", "--fast"}, "--fast"},
      {{"--record-keys"}, "--record-keys"},
      {{"--record-keys="}, "--record-keys="},
      {{"--play=yes"}, "--play=yes"},
      {{"--play"}, "--play"},  // with the default source, capture
      {{"--play", "--source=capture:USB"}, "capture:USB"},
      {{"--play", "--fast", "--source=tone:1000"}, "--play"},
      // Control characters are shown escaped: the refusal stays one line.
      {{"--bo\ngus"}, "--bo\\x0Agus"},
      {{"--keys=q\n\x01"}, "\"\\x01\""},
      // What is quoted is at most 60 characters of it.
      {{"--bogus" + std::string(1000, 'x')}, "--bogus" + std::string(53, 'x') + "..."},
      {{"--keys=" + std::string(1000, 'Q')}, "\"" + std::string(60, 'Q') + "...\""},
  };
  for (const auto& c : cases) {
    const host::options::parse_result r = parse(c.args);
    SCOPED_TRACE(c.args.back());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.named), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    // Holds for the arguments of a thousand characters too, because a quotation stops at 60.
    // --bogus uses 7 of these, which leaves 53 for the x's before the three dots.
    EXPECT_LT(r.error.size(), 200u) << r.error;
  }
}

TEST(HostOptions, TheAnalyserTakesAtMost32766Arguments) {
  // With the program name in front, this makes 32767 entries, the largest value of a signed 16-bit
  // integer.
  std::vector<std::string> args(32766, "-LA");
  EXPECT_TRUE(parse(args).ok);
  args.push_back("-LF");
  const host::options::parse_result r = parse(args);
  EXPECT_FALSE(r.ok);
  // The count leaves out the program name: 32766 arguments plus the one just added.
  EXPECT_EQ(r.error, "32767 arguments for the analyser, which takes at most 32766");
}

TEST(HostOptions, AKeysFileThatIsNoPlainSmallFileIsRefusedAtOnce) {
  const std::string dir = testing::TempDir();
  const std::string fifo = dir + "/vuly-keys-fifo", big = dir + "/vuly-keys-big.txt";
  // A FIFO left behind by an interrupted run would make mkfifo fail.
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  host::options::parse_result r = parse({"--keys-file=" + fifo});  // no writer: open() would wait
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("not a regular file"), std::string::npos) << r.error;

  // One byte over the limit of 1,048,576. The unnamed stream is destroyed at the end of the
  // statement, which closes the file before it is parsed.
  std::ofstream(big) << std::string((1 << 20) + 1, 'q');
  r = parse({"--keys-file=" + big});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "--keys-file=" + big + ": larger than 1 MiB");
  // Exactly 1 MiB is still accepted. It is filled with blanks because the content is parsed as a
  // script too, and a row of q's would be refused as one unknown token.
  std::ofstream(big) << std::string(1 << 20, ' ');
  EXPECT_TRUE(parse({"--keys-file=" + big}).ok);
  std::remove(fifo.c_str());
  std::remove(big.c_str());
}

TEST(HostOptions, KeysFileIsReadAndItsScriptChecked) {
  const std::string dir = testing::TempDir();
  const std::string good = dir + "/vuly-keys-good.txt", bad = dir + "/vuly-keys-bad.txt";
  // Mixes the kinds of blank that may part tokens: CR LF, a space, a plain LF and a tab.
  std::ofstream(good) << "@3\r\nSpace \"OUT.TXT\"\n\tq\n";
  std::ofstream(bad) << "q\nNope\n";

  host::options::parse_result r = parse({"--keys-file=" + good});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.options.have_keys);
  // The text is kept byte for byte, line ends included, although it has already been parsed once
  // as a check.
  EXPECT_EQ(r.options.keys, "@3\r\nSpace \"OUT.TXT\"\n\tq\n");

  r = parse({"--keys-file=" + bad});
  EXPECT_FALSE(r.ok);
  // Searching backwards from position 0 can match only at the very start, so the message has to
  // begin with the option and its file, followed by the bad token.
  EXPECT_EQ(r.error.rfind("--keys-file=" + bad + ": \"Nope\"", 0), 0u) << r.error;
  std::remove(good.c_str());
  std::remove(bad.c_str());
}

TEST(HostOptions, FastTakesEveryNonLiveSource) {
  // The test creates neither a.wav nor a.u8, so it counts on the parser judging the kind of source
  // and not asking whether the file exists.
  for (const char* source : {"file:a.wav", "raw:a.u8", "tone:1000", "noise", "sweep:20-20000",
                             "demo", "silence"}) {
    const host::options::parse_result r = parse({"--fast", std::string("--source=") + source});
    EXPECT_TRUE(r.ok) << source << ": " << r.error;
  }
}

TEST(HostOptions, PlayTakesEveryNonLiveSourceInRealTime) {
  for (const char* source : {"file:a.wav", "raw:a.u8", "tone:1000", "noise", "sweep:20-20000",
                             "demo", "silence"}) {
    // --fast is left out on purpose: together with --play it is refused, as the table of malformed
    // options shows for tone:1000.
    const host::options::parse_result r = parse({"--play", std::string("--source=") + source});
    EXPECT_TRUE(r.ok) << source << ": " << r.error;
    EXPECT_TRUE(r.options.play);
  }
}

TEST(HostOptions, RecordKeysNamesItsFileAndKeysFileIsKept) {
  const std::string script = testing::TempDir() + "/vuly-keys-kept.txt";
  std::ofstream(script) << "q\n";
  host::options::parse_result r = parse({"--keys-file=" + script, "--record-keys=run.keys"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.options.record_keys, "run.keys");
  // The path is kept beside the text because key_record::open takes the script's path as well and
  // refuses to record onto that same file.
  EXPECT_EQ(r.options.keys_path, script);
  // A later --keys replaces the script: it comes from no file then.
  r = parse({"--keys-file=" + script, "--keys=w"});
  ASSERT_TRUE(r.ok) << r.error;
  // An old path left here would keep naming a file that no longer supplies the keys, and a
  // recording to it would be refused without need.
  EXPECT_EQ(r.options.keys_path, "");
  std::remove(script.c_str());
}

}  // namespace
