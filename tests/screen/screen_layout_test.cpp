// SPDX-License-Identifier: MIT
// The palettes, the frame, the information header, the help pages and the
// window names, as they reach the DAC and the screen.
#include "screen/layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/vga.h"
#include "screen/graphics.h"
#include "screen/screen_pixels.h"
#include "settings/run_state.h"
#include "settings/settings.h"
#include "support/analyser.h"

namespace {

using screen_pixels::first_difference;
using screen_pixels::screen;

// The drawing tests read pixels back from the whole screen, so each one starts with the screen
// opened afresh after power-on.
struct LayoutTest : analyser::PoweredOn {
  void SetUp() override {
    PoweredOn::SetUp();
    screen_pixels::open_screen();
  }
};

// The parts are int because a uint8_t would be printed as a character in a failure message. The
// defaulted comparison is what EXPECT_EQ uses.
struct rgb {
  int red, green, blue;
  bool operator==(const rgb&) const = default;
};

// Reads the register back from the emulated DAC, so the palette tests see what was loaded and not
// what the settings hold.
rgb dac(int reg) {
  uint8_t r = 0, g = 0, b = 0;
  pc::vga::get_dac(uint8_t(reg), &r, &g, &b);
  return {r, g, b};
}

// GoogleTest finds this operator when a comparison fails and prints the three values instead of
// raw bytes.
std::ostream& operator<<(std::ostream& out, const rgb& c) {
  return out << c.red << ", " << c.green << ", " << c.blue;
}

void clear_screen(int color) {
  graphics::setfillstyle(graphics::SOLID_FILL, color);
  graphics::bar(0, 0, 639, 479);
}

struct text_line {
  int x, y;
  const char* text;
};

// The screen with nothing but these lines, in colour 14 with the given
// horizontal justification and the top on y.
std::vector<uint8_t> expected_panel(int justify, const std::vector<text_line>& lines) {
  // This paints over the screen it returns, so a caller has to copy the picture under test before
  // calling it. As the whole screen is compared, junk left anywhere outside the text fails as well
  // as a wrong letter.
  clear_screen(0);
  graphics::settextstyle(graphics::DEFAULT_FONT, graphics::HORIZ_DIR, 1);
  graphics::settextjustify(justify, graphics::TOP_TEXT);
  graphics::setcolor(14);
  for (const text_line& l : lines) graphics::outtextxy(l.x, l.y, l.text);
  return screen();
}

TEST_F(LayoutTest, ColourPaletteLoadsEachSettingIntoItsRegister) {
  core::Settings& s = core::settings;
  // No value occurs twice among the settings, so two colours swapped, or two parts of one colour,
  // cannot go unnoticed.
  s.background_color = {1, 2, 3};
  s.axis_label_color = {4, 5, 6};
  s.border_color = {7, 8, 9};
  s.text_color = {10, 11, 12};
  s.graph_color = {13, 14, 15};
  s.cursor_upper_color = {16, 17, 18};
  s.cursor_lower_color = {19, 20, 21};
  s.tick_mark_color = {22, 23, 24};  // read and saved, never shown
  s.clipping_warning_color = {25, 26, 27};
  // Read before the load, since the check is that these registers keep whatever power-on left in
  // them.
  const rgb untouched_57 = dac(57), untouched_58 = dac(58), untouched_13 = dac(13);

  layout::load_palette();
  struct row { int reg; rgb color; };
  // In the default 16-colour VGA mapping, colours 8 to 15 go through registers 56 to 63. Colour 11
  // of the axis labels is therefore register 59, colour 13 of the frame 61 and colour 14 of the
  // text 62, while register 13 has no part in showing colour 13.
  const row rows[] = {{0, {1, 2, 3}},    {59, {4, 5, 6}},    {61, {7, 8, 9}},   {62, {10, 11, 12}},
                      {60, {13, 14, 15}}, {56, {16, 17, 18}}, {63, {19, 20, 21}}};
  for (const row& r : rows) EXPECT_EQ(dac(r.reg), r.color) << "register " << r.reg;
  EXPECT_EQ(dac(57), untouched_57);
  EXPECT_EQ(dac(58), untouched_58);
  EXPECT_EQ(dac(13), untouched_13);
}

TEST_F(LayoutTest, MonoPaletteIsWhiteOnBlackWithAGreyUpperCursor) {
  // The colour palette goes in first so that the mono palette has to replace it, not merely find
  // suitable values left from power-on.
  layout::load_palette();
  layout::load_mono_palette();
  // A DAC part has six bits, so 63 is full brightness.
  const rgb white{63, 63, 63};
  EXPECT_EQ(dac(0), (rgb{0, 0, 0}));
  for (int reg : {59, 60, 61, 62, 63}) EXPECT_EQ(dac(reg), white) << reg;
  EXPECT_EQ(dac(56), (rgb{20, 20, 20}));
}

TEST_F(LayoutTest, FrameIsAOnePixelOutlineInColour13) {
  clear_screen(0);
  layout::draw_frame();
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      // The spectrum's columns take x 64 to 576 and its rows y 100 to 380. The frame lies two
      // pixels outside them, which leaves a blank line between, and this one too must stay at 0.
      const bool on_frame = ((y == 98 || y == 382) && x >= 62 && x <= 578) ||
                            ((x == 62 || x == 578) && y >= 98 && y <= 382);
      ASSERT_EQ(pc::vga::pixel(x, y), on_frame ? 13 : 0) << x << ", " << y;
    }
  }
}

TEST_F(LayoutTest, InformationHeaderForTheDefaults) {
  // Colour 5 stays in rows 0 to 93 alone. The header has to erase all of it, the rows below its
  // last line included, because the reference is black there.
  clear_screen(5);
  graphics::setfillstyle(graphics::SOLID_FILL, 0);
  graphics::bar(0, 94, 639, 479);  // leave junk in the panel only
  layout::draw_info_header();
  const std::vector<uint8_t> drawn = screen();
  // The resolution is the rate divided by the length, shown with four significant digits: 44100 /
  // 1024 = 43.066 reads 43.07, and in the next test 8000 / 2048 = 3.90625 reads 3.906.
  EXPECT_EQ(first_difference(drawn, expected_panel(graphics::CENTER_TEXT,
                                                   {{320, 2, "Sampling rate: 44100 Hz"},
                                                    {320, 14, "FFT Length: 1024 points"},
                                                    {320, 26, "Frequency resolution: 43.07 Hz"},
                                                    {320, 38, "Hamming window function"},
                                                    {320, 50, "Gain of 0 dB per octave"},
                                                    {320, 62, "(0 dB gain at 1000 Hz)"}})),
            "");
}

TEST_F(LayoutTest, InformationHeaderFollowsTheSettings) {
  // Each of the five inputs differs from its default, so a line with a fixed text or a value taken
  // from the wrong setting shows up.
  core::settings.sample_rate = 8000;
  core::settings.fft_length = 2048;
  core::settings.window_function = 6;
  core::set_gain(9);
  core::settings.reference_frequency = 250;
  layout::draw_info_header();
  const std::vector<uint8_t> drawn = screen();
  EXPECT_EQ(first_difference(drawn, expected_panel(graphics::CENTER_TEXT,
                                                   {{320, 2, "Sampling rate: 8000 Hz"},
                                                    {320, 14, "FFT Length: 2048 points"},
                                                    {320, 26, "Frequency resolution: 3.906 Hz"},
                                                    {320, 38, "Rectangular window function"},
                                                    {320, 50, "Gain of 9 dB per octave"},
                                                    {320, 62, "(0 dB gain at 250 Hz)"}})),
            "");
}

TEST_F(LayoutTest, WindowNamesAndTheNameOfAnUnknownWindow) {
  const char* const names[] = {"Hamming", "Hanning", "Blackman", "Gaussian",
                               "Welch",   "Parzen",  "Rectangular"};
  for (int w = 0; w < 7; ++w) {
    EXPECT_STREQ(layout::window_names[w], names[w]);
    EXPECT_STREQ(layout::window_name(w), names[w]);
  }
  // Any other number builds the Hamming window.
  for (int w : {-1, 7, 100, INT16_MIN}) EXPECT_STREQ(layout::window_name(w), "Hamming") << w;

  // The header must go through the same fallback as window_name: window 9 has to give the same
  // picture as window 0, down to the pixel.
  core::settings.window_function = 9;
  layout::draw_info_header();
  const std::vector<uint8_t> unknown = screen();
  core::settings.window_function = 0;
  layout::draw_info_header();
  EXPECT_EQ(first_difference(unknown, screen()), "");
}

// A single line drawn over an old header must leave the same screen as a full redraw. The full
// header drawn afterwards is the reference, so no text is repeated here.
TEST_F(LayoutTest, ALineRedrawnAloneMatchesTheWholeHeader) {
  struct row {
    void (*change)();
    void (*redraw)();
  };
  // Lambdas without captures convert to plain function pointers, which lets a row pair a change
  // with the function that should show it.
  const row rows[] = {
      {[] { core::settings.window_function = 3; }, layout::draw_window_line},
      {[] { core::settings.window_function = 4; }, layout::draw_window_line},
      {[] { core::set_gain(12); }, layout::draw_gain_line},
  };
  for (const row& r : rows) {
    core::reset();
    // The text is centred, so a shorter name leaves letters of the longer one standing at both
    // ends unless the line is erased first.
    core::settings.window_function = 6;  // the longest name, to be overwritten
    layout::draw_info_header();
    r.change();
    r.redraw();
    const std::vector<uint8_t> redrawn = screen();
    layout::draw_info_header();
    EXPECT_EQ(first_difference(redrawn, screen()), "");
  }
}

// Two columns of left-justified text, at x 20 and x 340. The leading blanks belong to the strings
// and line up the descriptions, so they have to match the drawn text character for character.
const std::vector<text_line> page_1 = {
    {20, 2, "    'X' Toggle log/linear frequency"},
    {20, 14, "    'Y' Toggle log/linear amplitude"},
    {20, 26, "    'P' Toggle peak display mode"},
    {20, 38, "  <num> 0/3/6/9/12 dB/octave gain"},
    {20, 50, "    'D' Toggle decay mode"},
    {20, 62, "'+'/'-' Inc./dec. decay speed"},
    {20, 74, "<SPACE> Freeze display"},
    {340, 2, "    'W' Switch windowing function"},
    {340, 14, "    'R' Change the sampling rate"},
    {340, 26, "    'F' Change the FFT length"},
    {340, 38, "    'S' Save state to INI file"},
    {340, 50, "'H','?' Toggle this help screen"},
    {340, 62, "'Q',ESC Exit from the program"},
};

// The last line starts 20 pixels further left than the others because it holds two keys.
const std::vector<text_line> page_2 = {
    {100, 2, "<Left/Right> Shift the frequency axis"},
    {100, 14, " Alt-<Lf/Rt> Expand/contract the frequency axis"},
    {100, 26, "   <Up/Down> Change the amplitude scale"},
    {100, 38, " Alt-<Up/Dn> Change the base level for log-amplitude"},
    {100, 50, "<Home>/<End> Move to the minimum/maximum freqency"},
    {80, 62, "'V' Refresh display     'B' Toggle B&W/color display"},
};

TEST_F(LayoutTest, HelpPagesOverACleanPanel) {
  struct row { int16_t help_page; const std::vector<text_line>* lines; };
  // Page 1 reaches one line lower than the information header, to the text row at y 74, so both
  // pages are checked over a panel filled with junk down to row 93.
  for (const row& r : {row{1, &page_1}, row{2, &page_2}}) {
    run_state::help_page = r.help_page;
    clear_screen(0);
    graphics::setfillstyle(graphics::SOLID_FILL, 5);
    graphics::bar(0, 0, 639, 93);  // the status line included
    layout::draw_help_page();
    const std::vector<uint8_t> drawn = screen();
    EXPECT_EQ(first_difference(drawn, expected_panel(graphics::LEFT_TEXT, *r.lines)), "")
        << "page " << r.help_page;
  }
}

TEST_F(LayoutTest, HeaderPanelFollowsTheHelpPage) {
  struct row { int16_t help_page; void (*direct)(); };
  // Pages 1 and 2 show help; 0 and the out-of-range 3 both give the information header. The text
  // itself is covered by the tests above, so here the picture of a direct call is reference
  // enough.
  const row rows[] = {{0, layout::draw_info_header},
                      {1, layout::draw_help_page},
                      {2, layout::draw_help_page},
                      {3, layout::draw_info_header}};
  for (const row& r : rows) {
    run_state::help_page = r.help_page;
    clear_screen(0);
    r.direct();
    const std::vector<uint8_t> direct = screen();
    // Without this second clear the picture of the direct call would still be on the screen, and a
    // draw_header_panel that did nothing would pass.
    clear_screen(0);
    layout::draw_header_panel();
    EXPECT_EQ(first_difference(screen(), direct), "") << "help page " << r.help_page;
  }
}

}  // namespace
