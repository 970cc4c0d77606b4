// SPDX-License-Identifier: MIT
// The graphics layer the program draws with: a BGI-style library over the VGA's
// 640x480 16-colour mode. Colours select DAC registers through the fixed attribute
// palette (0..15 -> 0, 1, 2, 3, 4, 5, 20, 7, 56..63); only the low four bits of a
// colour number reach the pixels. Text uses the VGA 8x8 font, horizontal or turned
// 90 degrees anticlockwise (reading upwards).
#pragma once

#include <cstdint>

namespace graphics {

// Drivers and modes.
constexpr int VGA = 9;
constexpr int VGAHI = 2;
// Line styles, fill styles, fonts, directions.
constexpr int SOLID_LINE = 0;
constexpr int EMPTY_FILL = 0;  // bar() fills with colour 0
constexpr int SOLID_FILL = 1;
constexpr int DEFAULT_FONT = 0;
constexpr int HORIZ_DIR = 0;
constexpr int VERT_DIR = 1;
// Justification places the text's box (8 x 8 per character; turned for vertical
// text): horizontal 0 left, 1 centre, 2 right; vertical 0 bottom, 1 centre, 2 top.
// Left puts the box's left edge on x, right its right edge just left of x (the box
// ends at x - 1), centre its left edge on x - width / 2, which is exact as boxes are
// whole cells; top, bottom and centre likewise in y.
constexpr int LEFT_TEXT = 0;
constexpr int CENTER_TEXT = 1;
constexpr int RIGHT_TEXT = 2;
constexpr int BOTTOM_TEXT = 0;
constexpr int TOP_TEXT = 2;

// The EGA/VGA driver is part of the program; registering it means no driver file
// is read. Returns the driver number.
int registerbgidriver();
// 640x480 16-colour mode, the standard 16-colour palette in the DAC, screen cleared,
// drawing state at its defaults: colour 15, solid one-pixel lines, solid fill in
// colour 15, font 0 horizontal at size 1, left/top justification, position (0, 0).
// The EGA/VGA driver in 640x480 is the only one there is: *driver and *mode are
// set to VGA and VGAHI.
void initgraph(int* driver, int* mode, const char* path);
// Back to the text mode (nothing when the screen is not open).
void closegraph();
// True between initgraph and closegraph.
bool graphics_open();

// Through the DAC's ports: the register changes at once, and with it every pixel
// already drawn in its colour.
void setrgbpalette(int reg, int red, int green, int blue);
void setcolor(int color);
int getcolor();
// Kept as state; lines are drawn one pixel wide and solid whatever the style.
void setlinestyle(int style, unsigned pattern, int thickness);
// EMPTY_FILL fills with colour 0; every other pattern fills solid in the colour.
void setfillstyle(int pattern, int color);
// The 8x8 font is the only one; size 1 to 10 magnifies each pixel to a square.
void settextstyle(int font, int direction, int size);
void settextjustify(int horizontal, int vertical);

void rectangle(int left, int top, int right, int bottom);
void bar(int left, int top, int right, int bottom);
void moveto(int x, int y);
void moverel(int dx, int dy);
void lineto(int x, int y);
void linerel(int dx, int dy);
void line(int x1, int y1, int x2, int y2);
int getx();
int gety();
void putpixel(int x, int y, int color);
int getpixel(int x, int y);

// Text in the current colour, transparent background, placed by the justification.
void outtextxy(int x, int y, const char* text);
// At the current position, which moves right by the text's width only for
// horizontal, left-justified text.
void outtext(const char* text);
// The text's extent along its reading direction (8 per character, times the size)
// and across it, whichever the direction.
int textwidth(const char* text);
int textheight(const char* text);

// Forgets the drawing state and closes the screen without a mode set (tests).
void reset();

// The 8x8 font, indexed by character code (code page 437): row 0 at the top, bit 7
// the leftmost pixel. Generated at build time from the console font named by
// font_file; the program does not read that file.
extern const uint8_t font[256][8];
extern const char font_file[];

}  // namespace graphics
