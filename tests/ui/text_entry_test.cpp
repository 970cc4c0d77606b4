// SPDX-License-Identifier: MIT
// The text entry field: what it keeps of the keys typed and what it shows.
#include "ui/text_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "support/analyser.h"
#include "support/case_name.h"

namespace {

using analyser::shows;

struct entry_case {
  const char* name;
  const char* initial;
  int capacity;
  const char* keys;      // a key script
  const char* result;    // the buffer on return
  const char* shown;     // the field on the screen: the text, then the underscore
};

void PrintTo(const entry_case& c, std::ostream* out) { *out << c.name; }

const entry_case entry_cases[] = {
    {"LowerCaseIsStoredAndShownInCapitals", "", 20, "\"a:\\x.ini\" Enter", "A:\\X.INI", "A:\\X.INI_"},
    {"TheSixthDigitOfACapacitySixFieldIsIgnored", "", 6, "\"123456\" Enter", "12345", "12345_"},
    {"BlanksAndOtherPunctuationAreIgnored",
     "", 20, "Space - _ / , ; ! \"A\" Tab Enter", "A", "A_"},
    {"BackspaceOnAnEmptyFieldDoesNothing", "", 6, "Backspace Backspace \"1\" Enter", "1", "1_"},
    {"BackspaceRemovesTheInitialTextsLastCharacter",
     "VULY.INI", 20, "Backspace Enter", "VULY.IN", "VULY.IN_"},
    {"BackspaceThenTypingOverwrites", "", 20, "\"AB\" Backspace \"C\" Enter", "AC", "AC_"},
    {"EscEmptiesTheBufferWhateverItHeld", "VULY.INI", 20, "\"X\" Esc", "", "VULY.INIX_"},
    {"EnterAtOnceKeepsTheInitialText", "VULY.INI", 20, "Enter", "VULY.INI", "VULY.INI_"},
    {"EnterOnAnEmptyFieldReturnsNothing", "", 30, "Enter", "", "_"},
    // Up's scan code is 'H' (72), Left's 'K' (75), Home's 'G' (71), F1's ';' (59):
    // none of them may be typed.
    {"CursorAndFunctionKeysAreDroppedWhole", "", 20, "Up Left Home End F1 Ctrl-Right \"1\" Enter", "1", "1_"},
    {"AFullFieldTakesBackspaceAndThenTyping", "", 3, "\"ABC\" Backspace \"D\" Enter", "AD", "AD_"},
};

class TextEntry : public analyser::Analyser, public testing::WithParamInterface<entry_case> {};

TEST_P(TextEntry, KeepsAndShows) {
  const entry_case& c = GetParam();
  start();
  keys(c.keys);
  char buffer[32] = {};
  std::strcpy(buffer, c.initial);
  text_entry::text_entry(buffer, int16_t(c.capacity), 406, 86);
  EXPECT_STREQ(buffer, c.result);
  // The field's cells and the two that follow it, on the status line.
  EXPECT_EQ(shows(406, 86, 639, 95, graphics::LEFT_TEXT, {{406, 86, c.shown}}), "");
}

INSTANTIATE_TEST_SUITE_P(Keys, TextEntry, testing::ValuesIn(entry_cases),
                         support::named_cases{});

TEST_F(TextEntry, AnInitialTextLongerThanTheFieldIsCutToFit) {
  start();
  keys("Enter");
  char buffer[32] = "ABCDEFGHIJ";
  text_entry::text_entry(buffer, 6, 360, 86);
  EXPECT_STREQ(buffer, "ABCDE");
}

TEST_F(TextEntry, LeavesThePromptLeftOfTheFieldAlone) {
  start();
  graphics::setcolor(62);
  graphics::settextjustify(graphics::LEFT_TEXT, graphics::TOP_TEXT);
  graphics::outtextxy(240, 86, "Sampling rate: ");
  keys("\"8000\" Backspace Backspace Backspace Backspace Backspace Enter");
  char buffer[6] = "";
  text_entry::text_entry(buffer, 6, 360, 86);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(shows(0, 86, 639, 95, graphics::LEFT_TEXT,
                  {{240, 86, "Sampling rate: "}, {360, 86, "_"}}),
            "");
}

}  // namespace
