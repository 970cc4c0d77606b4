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
constexpr int SOLID_FILL = 1;
constexpr int DEFAULT_FONT = 0;
constexpr int HORIZ_DIR = 0;
constexpr int VERT_DIR = 1;
// Justification: horizontal 0 left, 1 centre, 2 right; vertical 0 bottom, 1 centre, 2 top.
constexpr int LEFT_TEXT = 0;
constexpr int CENTER_TEXT = 1;
constexpr int RIGHT_TEXT = 2;
constexpr int BOTTOM_TEXT = 0;
constexpr int TOP_TEXT = 2;

// The EGA/VGA driver is part of the program; registering it means no driver file
// is read. Returns the driver number.
int registerbgidriver();
// 640x480 16-colour mode, the standard 16-colour palette in the DAC, screen cleared,
// drawing state at its defaults.
void initgraph(int* driver, int* mode, const char* path);
// Back to the text mode.
void closegraph();
// True between initgraph and closegraph.
bool graphics_open();

void setrgbpalette(int reg, int red, int green, int blue);
void setcolor(int color);
int getcolor();
void setlinestyle(int style, unsigned pattern, int thickness);
void setfillstyle(int pattern, int color);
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
int textwidth(const char* text);
int textheight(const char* text);

// Forgets the drawing state (tests).
void reset();

}  // namespace graphics
