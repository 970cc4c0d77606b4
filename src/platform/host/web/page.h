// SPDX-License-Identifier: MIT
// The page around the program: what the web host asks of the browser, through
// the page's own script (web/site/page.js, as Module.page). The program runs on
// the page's one thread; wait() is where it hands the page its event loop back
// and is resumed later, with its stack as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host::web {

// The page runs its tasks (keys, timers, audio from the worklet) and resumes the
// program: after ms milliseconds on a timer, or at 0 as soon as the tasks that
// are waiting have run.
void wait(double ms);

// The program has ended with this exit code (its tear-down has run).
void ended(int code);

// The screen: shown or hidden (the console in its place), and a frame of
// 640 x 480 pixels, 4 bytes each (red, green, blue, 255), row by row, of which
// rows first to last - 1 changed.
void show_screen(bool open);
void present(const uint8_t* rgba, int first, int last);
void set_title(const std::string& title);

// A file the page offers for download under name.
void download(const std::string& name, const uint8_t* data, size_t size, const char* type);

// The audio file that the page decoded before the program started (file:NAME):
// its samples mixed to mono, at its rate. False with the page's reason when it
// has none or could not decode it.
bool decoded_file(std::vector<float>* samples, double* rate, std::string* why);

// The page's audio output: samples at rate, played one after another from about
// now; and how far ahead of the speaker the output runs (ms), negative with none.
void play(const float* samples, size_t n, double rate);
double play_latency_ms();

// Asks the page for the microphone (or the input whose label holds name); its
// samples come through the exports vuly_web_capture_*. The input's rate.
void start_capture(const std::string& name);

}  // namespace host::web
