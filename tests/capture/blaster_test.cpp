// SPDX-License-Identifier: MIT
// The card's resources from the BLASTER variable: the field walk, the hex
// reader, the first-match rule and the refusals of what the driver cannot serve.
#include "capture/blaster.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings.h"
#include "support/analyser.h"
#include "support/case_name.h"

namespace {

// An environment list as the launcher hands it on: name=value texts and a null
// entry at the end.
class environment {
 public:
  explicit environment(std::vector<std::string> entries) : texts_(std::move(entries)) {
    for (std::string& t : texts_) list_.push_back(t.data());
    list_.push_back(nullptr);
  }
  char** get() { return list_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> list_;
};

class Blaster : public analyser::PoweredOn {};

struct resources_case {
  const char* what;
  std::vector<std::string> env;
  int16_t port, dma, irq;
};
void PrintTo(const resources_case& c, std::ostream* os) {
  *os << c.what << ":";
  for (const std::string& entry : c.env) *os << " \"" << entry << '"';
}

class BlasterWalk : public Blaster, public testing::WithParamInterface<resources_case> {};

TEST_P(BlasterWalk, SetsTheResources) {
  const resources_case& c = GetParam();
  environment env(c.env);

  blaster::read_blaster(env.get());

  EXPECT_EQ(core::settings.sb_port, c.port) << c.what;
  EXPECT_EQ(core::settings.sb_dma, c.dma) << c.what;
  EXPECT_EQ(core::settings.sb_irq, c.irq) << c.what;
}

const resources_case walk_cases[] = {
    {"no environment at all", {}, 0x220, 1, 5},
    {"no BLASTER entry", {"PATH=/bin", "HOME=/root"}, 0x220, 1, 5},
    {"the usual value", {"BLASTER=A220 I5 D1 H5 P330 T6"}, 0x220, 1, 5},
    {"other resources", {"BLASTER=A240 I7 D3"}, 0x240, 3, 7},
    {"fields in another order", {"BLASTER=D0 A300 I2"}, 0x300, 0, 2},
    {"among other entries", {"PATH=/bin", "BLASTER=A280 D3 I7", "TERM=xterm"}, 0x280, 3, 7},
    {"repeated spaces", {"BLASTER=A240   I7    D3"}, 0x240, 3, 7},
    {"a field given twice takes its last value", {"BLASTER=I3 A240 I7"}, 0x240, 1, 7},
    {"lower-case letters are other fields", {"BLASTER=a240 i7 d3"}, 0x220, 1, 5},
    {"letters inside a field are not fields", {"BLASTER=T6D3I7 P330A300"}, 0x220, 1, 5},
    {"a hex port in either case", {"BLASTER=A2a0"}, 0x2A0, 1, 5},
    {"hex ends at the first other character", {"BLASTER=A22G"}, 0x22, 1, 5},
    {"no 0x prefix", {"BLASTER=A0x220"}, 0, 1, 5},
    {"an A without digits", {"BLASTER=A I7"}, 0, 1, 7},
    {"the port keeps 16 bits", {"BLASTER=A1F220"}, int16_t(0xF220), 1, 5},
    {"a D without digits", {"BLASTER=D I7"}, 0x220, 0, 7},
    // The conversion skips the spaces after D, finds I and stops: 0. The I is
    // then a field of its own.
    {"spaces after a letter", {"BLASTER=D  I5"}, 0x220, 0, 5},
    {"a sign", {"BLASTER=D+2 I-3"}, 0x220, 2, -3},
    {"digits stop at a letter", {"BLASTER=D3x I7y"}, 0x220, 3, 7},
    // A tab is no separator: the I is part of the A field.
    {"a tab", {"BLASTER=A240\tI7 D3"}, 0x240, 3, 5},
    {"the low 16 bits of a decimal", {"BLASTER=D65537 I-65529"}, 0x220, 1, 7},
    // A long of 32 bits saturates: 2^32 + 1 reads as 7FFFFFFFh, low half FFFFh.
    {"a decimal beyond 32 bits", {"BLASTER=D4294967297"}, 0x220, -1, 5},
    {"a field at the very end", {"BLASTER=I7 D"}, 0x220, 0, 7},
    {"a trailing space", {"BLASTER=D3 "}, 0x220, 3, 5},
    {"an empty value", {"BLASTER="}, 0x220, 1, 5},
    {"the bare name has no value", {"BLASTER"}, 0x220, 1, 5},
    // The eighth character is not looked at: the value starts at the ninth.
    {"any eighth character", {"BLASTER:A240 D3"}, 0x240, 3, 5},
    // BLASTERX's ninth character is the equals sign, so its A field is not one.
    {"the first entry is taken, BLASTER is not read", {"BLASTERX=A240 D3", "BLASTER=A280 D2 I7"}, 0x220, 3, 5},
        {"a first entry that yields nothing ends the walk", {"BLASTER=", "BLASTER=D3 I7"}, 0x220, 1, 5},
    {"a lower-case name is not the variable", {"blaster=D3 I7"}, 0x220, 1, 5},
    {"a shorter name is not the variable", {"BLAST=D3", "BLASTE"}, 0x220, 1, 5},
};

INSTANTIATE_TEST_SUITE_P(Fields, BlasterWalk, testing::ValuesIn(walk_cases),
                         support::named_cases{});

TEST_F(Blaster, NullEnvironmentKeepsTheDefaults) {
  blaster::read_blaster(nullptr);
  EXPECT_EQ(core::settings.sb_port, 0x220);
  EXPECT_EQ(core::settings.sb_dma, 1);
  EXPECT_EQ(core::settings.sb_irq, 5);
}

TEST_F(Blaster, WithoutTheVariableEarlierValuesStay) {
  core::settings.sb_dma = 3;
  environment env({"PATH=/bin"});
  blaster::read_blaster(env.get());
  EXPECT_EQ(core::settings.sb_dma, 3);
}

TEST(BlasterParseHex, ReadsDigitsUntilTheFirstOther) {
  const struct {
    const char* text;
    uint16_t value;
  } cases[] = {
      {"220", 0x220}, {"2A0", 0x2A0}, {"2a0", 0x2A0}, {"ffff", 0xFFFF}, {"FfFf", 0xFFFF},
      {"22G", 0x22},  {"0x220", 0},   {"", 0},        {" 220", 0},      {"g", 0},
      {"12345", 0x2345},  // 16 bits: the leading digit is shifted out
      {"0000220", 0x220}, {"220 I5", 0x220}, {"9:", 9}, {"@A", 0}, {"F`", 0xF},
  };
  for (const auto& c : cases) EXPECT_EQ(blaster::parse_hex(c.text), c.value) << '"' << c.text << '"';
}

TEST(BlasterEntry, LooksAtTheFirstSevenCharactersOnly) {
  const struct {
    const char* text;
    int entry;
  } cases[] = {
      {"BLASTER=A220", 1}, {"BLASTERX=A220", 1}, {"BLASTER", 1},  {"BLASTER A", 1},
      {"blaster=A220", 0}, {"BLASTE=A220", 0},   {"BLASTE", 0},   {"", 0},
      {"XBLASTER=A220", 0}, {"BLASTeR=A220", 0}, {"PATH=/bin", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(blaster::is_blaster_entry(c.text), c.entry) << '"' << c.text << '"';
}

// The checks print on the console and end the program; the child's console is
// sent to its standard error so that the death test sees the message.
void check_with_console_on_stderr(int16_t dma, int16_t irq) {
  core::settings.sb_dma = dma;
  core::settings.sb_irq = irq;
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  blaster::check_resources();
  std::fflush(stdout);
  std::_Exit(99);  // the resources passed
}

using BlasterDeathTest = Blaster;

TEST_F(BlasterDeathTest, RefusesWhatTheDriverCannotServe) {
  const struct {
    int16_t dma, irq;
    const char* message;
  } cases[] = {
      {4, 5, "^Only DMA channels 1-3 are supported.\n$"},
      {32767, 5, "^Only DMA channels 1-3 are supported.\n$"},
      {4, 8, "^Only DMA channels 1-3 are supported.\n$"},  // the DMA check comes first
      {1, 8, "^Only IRQs up to 7 are supported.\n$"},
      {1, 10, "^Only IRQs up to 7 are supported.\n$"},
      {1, -1, "^Only IRQs up to 7 are supported.\n$"},
      {1, -32768, "^Only IRQs up to 7 are supported.\n$"},
  };
  for (const auto& c : cases)
    EXPECT_EXIT(check_with_console_on_stderr(c.dma, c.irq), testing::ExitedWithCode(1), c.message)
        << "D" << c.dma << " I" << c.irq;
}

TEST_F(BlasterDeathTest, PassesWhatTheDriverServesOrRefusesLater) {
  // DMA channel 0 is used as it is; a negative channel is refused at capture start.
  const struct {
    int16_t dma, irq;
  } cases[] = {{1, 5}, {3, 7}, {0, 0}, {-1, 5}, {-32768, 2}};
  for (const auto& c : cases)
    EXPECT_EXIT(check_with_console_on_stderr(c.dma, c.irq), testing::ExitedWithCode(99), "^$")
        << "D" << c.dma << " I" << c.irq;
}

TEST_F(BlasterDeathTest, ReadThenCheckedAsAtStartUp) {
  environment env({"BLASTER=A220 I5 D4"});
  blaster::read_blaster(env.get());
  EXPECT_EXIT(check_with_console_on_stderr(core::settings.sb_dma, core::settings.sb_irq),
              testing::ExitedWithCode(1), "Only DMA channels 1-3 are supported.");
}

}  // namespace
