// SPDX-License-Identifier: MIT
// raw:PATH: bytes handed to the converter as they are, its end, --loop and
// --until-end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/sources_signal.h"
#include "platform/host/bios/keyboard.h"
#include "support/analyser.h"

namespace {

using namespace sources_test;

// Plays real files and FIFOs from a temporary directory through the raw source and compares what
// the converter gets with bytes worked out by slice(). Each test opens a source, then mixes reads
// and skips whose sizes add up to a known place in the data. The end shows in two ways: at_end(),
// and a pending break that service_break() hands to the handler, which counts it in a global. That
// count and the open source outlive a test, so the fixture resets the one and closes the other.
int breaks = 0;
int count_break() {
  ++breaks;
  return 1;  // let the program go on
}

// Gives each test its own directory holding ramp.raw, 1000 bytes long, with the same bytes kept in
// memory for comparison. GoogleTest builds a new fixture object per test, so the vector starts
// empty every time.
class SourcesRaw : public analyser::PoweredOn {
 protected:
  void SetUp() override {
    PoweredOn::SetUp();
    breaks = 0;
    host::keyboard::set_break_handler(count_break);
    // mkdtemp() writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vuly-raw-XXXXXX";
    dir = mkdtemp(tmpl);
    // Within 256 bytes every value occurs once, and the i / 256 term shifts each following run by
    // one: byte 0 is 0 but byte 256 is 1. A position wrong by exactly 256 is therefore noticed.
    for (int i = 0; i < 1000; ++i) bytes.push_back(uint8_t(i * 7 + i / 256));
    write("ramp.raw", bytes);
  }
  void TearDown() override {
    // The source is closed before its file is removed with the directory.
    host::sources::close();
    PoweredOn::TearDown();
    std::filesystem::remove_all(dir);
  }
  // The stream is a temporary, destroyed at the end of the statement, so the data is flushed and
  // the file closed before the path is returned. An existing file of that name is replaced.
  std::string write(const std::string& name, const std::vector<uint8_t>& data) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return path;
  }
  // Hides the system call of the same name inside the fixture, which is why the FIFO test writes
  // ::open. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
  pc::sound_card::input open(const std::string& source_name, bool loop = false, bool until_end = false) {
    host::sources::open_options options;
    options.loop = loop;
    options.until_end = until_end;
    pc::sound_card::input in;
    std::string error;
    EXPECT_TRUE(host::sources::open(source_name, options, &in, &error)) << error;
    return in;
  }
  // Wraps round the end as a looping source should: slice(2750, 600) takes bytes 750 to 999 and
  // then 0 to 349.
  std::vector<uint8_t> slice(size_t from, size_t n) const {
    std::vector<uint8_t> s;
    for (size_t i = from; i < from + n; ++i) s.push_back(bytes[i % bytes.size()]);
    return s;
  }

  std::string dir;
  std::vector<uint8_t> bytes;
};

TEST_F(SourcesRaw, HandsOnEveryByteAsItIsWhateverTheRate) {
  auto in = open("raw:" + dir + "/ramp.raw");
  in.set_rate(in.context, rate_8000);
  EXPECT_EQ(read(in, 1), slice(0, 1));
  EXPECT_EQ(read(in, 300), slice(1, 300));
  in.set_rate(in.context, rate_88200);
  // 1 + 300 + 699 makes exactly 1000, the whole file.
  EXPECT_EQ(read(in, 699), slice(301, 699));
  EXPECT_FALSE(host::sources::at_end()) << "the last byte was heard, nothing past it yet";
}

TEST_F(SourcesRaw, AtItsEndTheConverterHearsSilence) {
  auto in = open("raw:" + dir + "/ramp.raw");
  auto s = read(in, 1200);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), s.begin()));
  EXPECT_EQ(std::vector<uint8_t>(s.begin() + 1000, s.end()), std::vector<uint8_t>(200, 128));
  EXPECT_TRUE(host::sources::at_end());
  EXPECT_EQ(read(in, 50), std::vector<uint8_t>(50, 128));
  EXPECT_FALSE(host::keyboard::service_break()) << "no --until-end";
}

TEST_F(SourcesRaw, SkipKeepsTheTimeline) {
  auto in = open("raw:" + dir + "/ramp.raw");
  EXPECT_EQ(read(in, 100), slice(0, 100));
  in.skip(in.context, 333);
  EXPECT_EQ(read(in, 100), slice(433, 100));
  // 100 + 333 + 100 + 467 = 1000, so the next sample asked for is the first one past the end.
  in.skip(in.context, 467);  // up to the end exactly: the end is not yet heard
  EXPECT_FALSE(host::sources::at_end());
  EXPECT_EQ(read(in, 3), std::vector<uint8_t>(3, 128));
  EXPECT_TRUE(host::sources::at_end());
}

TEST_F(SourcesRaw, SkippingPastTheEndEndsIt) {
  auto in = open("raw:" + dir + "/ramp.raw");
  in.skip(in.context, 5000);
  EXPECT_TRUE(host::sources::at_end());
  EXPECT_EQ(read(in, 10), std::vector<uint8_t>(10, 128));
}

TEST_F(SourcesRaw, LoopStartsAgainAtTheEnd) {
  auto in = open("raw:" + dir + "/ramp.raw", true);
  EXPECT_EQ(read(in, 2500), slice(0, 2500)) << "a read that wraps twice";
  // From 2500 this reaches 12750, which is byte 750 of the file, the same place as 2750.
  in.skip(in.context, 10 * 1000 + 250);
  EXPECT_EQ(read(in, 600), slice(2750, 600));
  in.skip(in.context, 650);  // to the end exactly
  EXPECT_EQ(read(in, 10), slice(0, 10));
  EXPECT_FALSE(host::sources::at_end());
}

TEST_F(SourcesRaw, UntilEndRaisesCtrlBreakOnce) {
  auto in = open("raw:" + dir + "/ramp.raw", false, true);
  // Takes the last byte but nothing beyond it, so no break may be pending yet.
  read(in, 1000);
  EXPECT_FALSE(host::keyboard::service_break());
  read(in, 10);
  read(in, 10);
  // The third call past the end; together the three must raise a single break. Servicing it below
  // also clears it, so the second service_break() finds none.
  in.skip(in.context, 10);
  EXPECT_TRUE(host::keyboard::service_break());
  EXPECT_EQ(breaks, 1);
  EXPECT_FALSE(host::keyboard::service_break());

  // A looping file never ends.
  auto looped = open("raw:" + dir + "/ramp.raw", true, true);
  read(looped, 5000);
  EXPECT_FALSE(host::sources::at_end());
  EXPECT_FALSE(host::keyboard::service_break());
  EXPECT_EQ(breaks, 1);
}

TEST_F(SourcesRaw, AnEmptyFileIsAtItsEndAtOnceEvenLooping) {
  // With no bytes at all, a loop that kept going back to the start would never fill the read.
  std::string path = write("empty.raw", {});
  for (bool loop : {false, true}) {
    auto in = open("raw:" + path, loop);
    EXPECT_EQ(read(in, 16), std::vector<uint8_t>(16, 128));
    EXPECT_TRUE(host::sources::at_end());
    host::sources::close();
    EXPECT_FALSE(host::sources::at_end()) << "closing forgets the end";
  }
}

TEST_F(SourcesRaw, AFileThatShrinksEndsWhereItNowEnds) {
  std::string path = write("short.raw", std::vector<uint8_t>(500, 200));
  auto in = open("raw:" + path);
  EXPECT_EQ(read(in, 100), std::vector<uint8_t>(100, 200));
  ASSERT_EQ(truncate(path.c_str(), 300), 0);
  // Of the 400 samples asked for, bytes 100 to 299 still exist and the other 200 are silence.
  // Bytes cut off by the truncation must not be heard from an earlier read-ahead.
  auto s = read(in, 400);
  EXPECT_EQ(std::vector<uint8_t>(s.begin(), s.begin() + 200), std::vector<uint8_t>(200, 200));
  EXPECT_EQ(std::vector<uint8_t>(s.begin() + 200, s.end()), std::vector<uint8_t>(200, 128));
  EXPECT_TRUE(host::sources::at_end());
}

// Looping or not: an emptied file has nothing to wrap round, so it ends, and
// --until-end hears of it.
TEST_F(SourcesRaw, AFileEmptiedUnderItEndsEvenLooping) {
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    // SetUp runs once per test, not once per round, so the count is cleared here for the second
    // round.
    breaks = 0;
    std::string path = write("emptied.raw", std::vector<uint8_t>(500, 200));
    auto in = open("raw:" + path, loop, true);
    EXPECT_EQ(read(in, 100), std::vector<uint8_t>(100, 200));
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    EXPECT_EQ(read(in, 1000), std::vector<uint8_t>(1000, 128));
    EXPECT_TRUE(host::sources::at_end());
    EXPECT_TRUE(host::keyboard::service_break());
    EXPECT_EQ(breaks, 1);
    host::sources::close();
  }
}

}  // namespace

TEST_F(SourcesRaw, AFifoIsRefusedWithoutWaitingForAWriter) {
  const std::string path = dir + "/fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  pc::sound_card::input in;
  std::string error;
  // A blocking open of a FIFO for reading waits until a writer appears. None ever does here, so
  // the test would hang if open() waited.
  EXPECT_FALSE(host::sources::open("raw:" + path, {}, &in, &error));
  EXPECT_EQ(error, "raw:" + path + ": a FIFO that nothing writes to");
}

// A FIFO is heard as its writer sends it, byte for byte; a skip passes over
// what it sends meanwhile. There is no going back, so --loop ends with it too.
TEST_F(SourcesRaw, AFifoWithAWriterStreamsToItsEnd) {
  const std::string path = dir + "/fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    // Opened before the source so that it finds a writer. With O_RDWR, Linux opens a FIFO without
    // waiting for the other side.
    const int writer_end = ::open(path.c_str(), O_RDWR);  // a writer, and a reader for it
    ASSERT_GE(writer_end, 0);
    auto in = open("raw:" + path, loop);
    ASSERT_EQ(::write(writer_end, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    EXPECT_EQ(read(in, 300), slice(0, 300));
    in.skip(in.context, 200);
    EXPECT_EQ(read(in, 100), slice(500, 100));
    EXPECT_FALSE(host::sources::at_end()) << "the writer may send more";
    ::close(writer_end);
    // With the only writer closed, the 400 bytes still in the pipe are delivered first; then the
    // source meets the end and the last 100 samples are silence.
    const std::vector<uint8_t> rest = read(in, 500);
    EXPECT_EQ(std::vector<uint8_t>(rest.begin(), rest.begin() + 400), slice(600, 400));
    EXPECT_EQ(std::vector<uint8_t>(rest.begin() + 400, rest.end()), std::vector<uint8_t>(100, 128));
    EXPECT_TRUE(host::sources::at_end());
    host::sources::close();
  }
}
