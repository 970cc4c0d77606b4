// The VGA adapter in mode 12h: four 64 KiB bit planes behind the CPU window at
// A000h with the four latches, the Sequencer (3C4h/3C5h) Map Mask, the Graphics
// Controller (3CEh/3CFh) registers 0-8 in write mode 0 and read mode 0, the fixed
// attribute palette and the 256-register DAC with 6-bit red, green and blue.
#pragma once

#include <cstdint>

namespace pc::vga {

constexpr int width = 640;
constexpr int height = 480;
constexpr int bytes_per_row = 80;
constexpr uint32_t plane_size = 0x10000;

void init();  // claims 3C4h/3C5h, 3CEh/3CFh and the DAC ports 3C7h-3C9h

// BIOS mode set: 12h clears the planes, resets the registers and loads the default
// DAC; any other mode is the text mode (the planes keep their contents).
void set_mode(uint8_t mode);
uint8_t mode();

// CPU access to the A000h window (offset within the segment).
uint8_t read(uint16_t offset);
void write(uint16_t offset, uint8_t value);

// Direct plane access for the graphics driver and the display. Whoever writes the
// planes directly calls note_change() afterwards.
uint8_t* plane(int index);
void note_change();

// The attribute palette: colour 0..15 to DAC register.
extern const uint8_t attribute_palette[16];
void set_dac(uint8_t reg, uint8_t red, uint8_t green, uint8_t blue);
void get_dac(uint8_t reg, uint8_t* red, uint8_t* green, uint8_t* blue);

// The colour (0..15) of a pixel, and the whole screen as 0xRRGGBB values (each
// 6-bit DAC value v becoming (v * 4) + (v / 16)).
uint8_t pixel(int x, int y);
void to_rgb(uint32_t* out /* width * height */);

// Changes whenever the planes or the DAC change: the display redraws only then.
uint64_t generation();

void reset();

}  // namespace pc::vga
