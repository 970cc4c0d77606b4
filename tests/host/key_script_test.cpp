// SPDX-License-Identifier: MIT
// Key scripts: every kind of token, malformed scripts, and playing a script
// against a count of blocks and a clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/base/bios_keys.h"
#include "platform/host/session/key_script.h"

namespace {

using host::key_script::token;
namespace bios = host::bios;

// Tests key scripts in three stages: text parsed into tokens, tokens played against a count of
// blocks and a clock, and keys named by the token that types them. The playing tests install a
// parsed script, ask next() what is due and call take() once a key is used. The script being
// played is state of the key_script module and not of the fixture, so it is reset before and after
// each test. No real time passes: the tests move blocks and now by hand.
token key(int k) { return {token::key, uint32_t(k)}; }
token ext(int scan) { return key(bios::extended(scan)); }

// For scripts that must be valid. A failure is reported but does not stop the test, because
// GoogleTest's ASSERT macros cannot be used in a function that returns a value; the caller then
// compares whatever is in out.
std::vector<token> parsed(const std::string& text) {
  std::vector<token> out;
  std::string error;
  EXPECT_TRUE(host::key_script::parse(text, &out, &error)) << text << ": " << error;
  return out;
}

TEST(KeyScriptParse, EveryTokenKind) {
  const struct {
    const char* text;
    std::vector<token> tokens;
  } cases[] = {
      {"q", {key('q')}},
      {"S + ? ! ~ \" # 0 9", {key('S'), key('+'), key('?'), key('!'), key('~'), key('"'), key('#'),
                              key('0'), key('9')}},
      {"Space Enter Esc Backspace Tab At",
       {key(' '), key(13), key(27), key(8), key(9), key('@')}},
      {"Home Up Left Right End Down",
       {ext(71), ext(72), ext(75), ext(77), ext(79), ext(80)}},
      {"Ctrl-Left Ctrl-Right Ctrl-Up Ctrl-Down", {ext(115), ext(116), ext(141), ext(145)}},
      {"Alt-Up Alt-Left Alt-Right Alt-Down", {ext(152), ext(155), ext(157), ext(160)}},
      {"F1 F2 F9 F10 F11 F12", {ext(59), ext(60), ext(67), ext(68), ext(133), ext(134)}},
      {"Ctrl-A Ctrl-C Ctrl-Z", {key(1), key(3), key(26)}},
      {"\"OUT.TXT\"", {key('O'), key('U'), key('T'), key('.'), key('T'), key('X'), key('T')}},
      {"\"a\"", {key('a')}},
      {"\"@x\"b\"", {key('@'), key('x'), key('"'), key('b')}},
      {"@0 @8 @4294967295", {{token::blocks, 0}, {token::blocks, 8}, {token::blocks, 4294967295u}}},
      {"wait:0 wait:250", {{token::wait_ms, 0}, {token::wait_ms, 250}}},
      {"Break", {{token::ctrl_break, 0}}},
      {"", {}},
      {"  \n\t\r\n ", {}},
      {"@8\nSpace\r\nEnter \"OUT.TXT\"\tEnter q",
       {{token::blocks, 8}, key(' '), key(13), key('O'), key('U'), key('T'), key('.'), key('T'),
        key('X'), key('T'), key(13), key('q')}},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.tokens) << c.text;
}

// The counts are bounded by 32 bits: @4294967295 parses in the test above, while one more is
// refused, and so is a number too long even for 64 bits.
TEST(KeyScriptParse, MalformedScriptsNameTheToken) {
  const struct {
    const char* text;
    // The message's own quotation marks are part of the search, so for "q @x" the error has to
    // quote "@x" alone and not the whole script.
    const char* named;
  } cases[] = {
      {"@", "\"@\""},
      {"q @x", "\"@x\""},
      {"@-1", "\"@-1\""},
      {"@4294967296", "\"@4294967296\""},
      {"@99999999999999999999", "\"@99999999999999999999\""},
      {"wait:", "\"wait:\""},
      {"wait:1.5", "\"wait:1.5\""},
      {"wait:-3", "\"wait:-3\""},
      {"Wait:10", "\"Wait:10\""},
      {"\"\"", "\"\"\"\""},
      {"\"open", "\"\"open\""},
      {"\"tab\there\"", "\"\"tab\""},  // a blank ends the token: the text is unclosed
      {"enter", "\"enter\""},
      {"ctrl-a", "\"ctrl-a\""},
      {"Ctrl-1", "\"Ctrl-1\""},
      {"Ctrl-AB", "\"Ctrl-AB\""},
      {"Alt-A", "\"Alt-A\""},
      {"F0", "\"F0\""},
      {"F13", "\"F13\""},
      {"F01", "\"F01\""},
      {"qq", "\"qq\""},
      {"break", "\"break\""},
      {"\x7f", "\"\\x7F\""},  // shown escaped
      {"\xc3\xa9", "\"\xc3\xa9\""},
  };
  for (const auto& c : cases) {
    // A token put in beforehand shows whether a failing parse touches its output. In "q @x" the q
    // is good, yet it must not turn up here.
    std::vector<token> out = {key('z')};
    std::string error;
    EXPECT_FALSE(host::key_script::parse(c.text, &out, &error)) << c.text;
    EXPECT_NE(error.find(c.named), std::string::npos) << c.text << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(out, std::vector<token>{key('z')}) << "a failed parse leaves the output alone";
  }
}

// Playing: the keyboard asks with the count of blocks taken and the clock.
class KeyScriptPlay : public testing::Test {
 protected:
  void SetUp() override { host::key_script::reset(); }
  void TearDown() override { host::key_script::reset(); }

  // A pause at the front of the script counts from blocks and now as they stand at this call.
  void install(const std::string& text) { host::key_script::install(parsed(text), blocks, now); }
  // reading tells a waiting read from a mere key test. The two differ at a block pause, which a
  // read ends and a test does not.
  host::key_script::offer next(bool reading = false) {
    return host::key_script::next(reading, blocks, now);
  }
  // Uses up the key on offer. What follows it becomes next at the present blocks and now, and a
  // pause is measured from there.
  void take() { host::key_script::take(blocks, now); }

  // A start other than zero makes a pause with a wrong starting point visible: @3 counted from 0
  // would be long over at block 100.
  uint64_t blocks = 100;
  uint64_t now = 5000;
};

using host::key_script::offered;

TEST_F(KeyScriptPlay, KeysInOrderThenUsedUp) {
  install("a Left");
  EXPECT_TRUE(host::key_script::installed());
  EXPECT_EQ(next().kind, offered::key);
  EXPECT_EQ(next().key, 'a');  // a test does not consume
  take();
  EXPECT_EQ(next().key, bios::extended(bios::scan::left));
  take();
  EXPECT_EQ(next().kind, offered::used_up);
}

TEST_F(KeyScriptPlay, BlockPauseCountsFromWhenItBecameNext) {
  install("x @3 q");
  take();  // x, at block 100
  // The pause became next at block 100 and ends at 103, so 102 is still too early.
  blocks += 2;
  EXPECT_EQ(next().kind, offered::hold);
  // Zero stands for a hold with no end on the clock: only the count of blocks, or a read, ends
  // this one.
  EXPECT_EQ(next().until_ms, 0u);
  blocks += 1;
  EXPECT_EQ(next().kind, offered::key);
  EXPECT_EQ(next().key, 'q');
}

TEST_F(KeyScriptPlay, AReadEndsABlockPauseAtOnce) {
  install("@1000 q @5 w");
  EXPECT_EQ(next(true).key, 'q');
  take();
  // Taking q made @5 next at block 100. The test is held until block 105, while the read after it
  // gets w without any block passing.
  EXPECT_EQ(next(false).kind, offered::hold);
  EXPECT_EQ(next(true).key, 'w');
}

TEST_F(KeyScriptPlay, WallTimePauseHoldsKeysUntilItsEnd) {
  install("wait:250 q");
  now += 249;
  host::key_script::offer o = next(true);  // a read waits as well
  EXPECT_EQ(o.kind, offered::hold);
  // The end is a point in time and not a length: 5000 at the install plus 250. The key is held at
  // 5249 and offered at 5250.
  EXPECT_EQ(o.until_ms, 5250u);
  now += 1;
  EXPECT_EQ(next().key, 'q');
}

TEST_F(KeyScriptPlay, BreakIsOfferedOnceAndConsumed) {
  install("Break q");
  // A Break needs no take(): next() itself moves past it, so the caller has to act on the offer at
  // once.
  EXPECT_EQ(next().kind, offered::ctrl_break);
  EXPECT_EQ(next().key, 'q');
}

TEST_F(KeyScriptPlay, AnEmptyScriptIsUsedUpAtOnce) {
  install("");
  // A script without tokens still counts as installed, which is not the same as having no script.
  EXPECT_TRUE(host::key_script::installed());
  EXPECT_EQ(next().kind, offered::used_up);
}

TEST_F(KeyScriptPlay, ZeroPausesPassAtOnce) {
  install("@0 wait:0 q");
  // One call steps over both pauses, as 0 blocks and 0 ms are over the moment they become next.
  EXPECT_EQ(next().key, 'q');
}

TEST(KeyScriptNames, EachKeyIsNamedByTheTokenThatTypesIt) {
  for (const char* name : {"q", "S", "+", "~", "\"", "Space", "Enter", "Esc", "Backspace", "Tab",
                           "At", "Left", "Right", "Up", "Down", "Home", "End", "Ctrl-Left",
                           "Ctrl-Right", "Ctrl-Up", "Ctrl-Down", "Alt-Left", "Alt-Right", "Alt-Up",
                           "Alt-Down", "F1", "F9", "F10", "F11", "F12", "Ctrl-A", "Ctrl-C", "Ctrl-Z"}) {
    const std::vector<token> tokens = parsed(name);
    // Stops here on a wrong count, since the next line reads tokens[0], which an empty vector does
    // not have.
    ASSERT_EQ(tokens.size(), 1u) << name;
    EXPECT_EQ(host::key_script::name_of(int(tokens[0].value)), name);
  }
  // Ctrl-H, Ctrl-I and Ctrl-M are Backspace, Tab and Enter by their codes.
  EXPECT_EQ(host::key_script::name_of(bios::ctrl_letter('M')), "Enter");
}

// Page Up, Insert and Shift-F1 are real keys with extended codes, yet no token types them. The
// empty name is how a caller learns this.
TEST(KeyScriptNames, KeysWithoutATokenHaveNoName) {
  for (int key : {0, 0x1C, 0x7F, 0x80, 0xFF, bios::extended(bios::scan::page_up),
                  bios::extended(bios::scan::insert), bios::extended(bios::scan::shift_f1)})
    EXPECT_EQ(host::key_script::name_of(key), "") << key;
}

}  // namespace
