// SPDX-License-Identifier: MIT
// The analyser's help text, as the -? switch prints it: 18 lines.
#pragma once

// Holds the whole help message as one string, which the compiler joins from adjacent literals.
// Each line, the last included, ends in a newline, and the extra blanks that align the window
// descriptions are part of the text, so an exact comparison depends on them. Being inline, it can
// be included from several sources.
inline constexpr char help_text[] =
    "-Snumber sets the sampling rate.\n"
    "-Fnumber sets the length of the FFT.\n"
    "-Mnumber sets the scale maximum.\n"
    "-Bnumber sets the logarithmic base level (in tens of dB).\n"
    "-Tnumber sets the logarithmic top level (in tens of dB).\n"
    "-Gnumber sets the dB/octave gain factor.\n"
    "-Rnumber sets the reference frequency for dB/octave gains.\n"
    "-LA sets a logarithmic scale for the amplitude axis.\n"
    "-LF sets a logarithmic scale for the frequency axis.\n"
    "-W0 selects a Hamming window.  (offset sine) <--default\n"
    "-W1 selects a Hanning window.  (sine)\n"
    "-W2 selects a Blackman window. (two sines)\n"
    "-W3[,alpha] selects a Gaussian window.\n"
    "-W4 selects a Welch window.    (quadratic)\n"
    "-W5 selects a Parzen window.   (triangular)\n"
    "-W6 selects a Rectangular window.\n"
    "-Wfilename saves the windowing function to the specified file.\n"
    "-? or -H displays this message.\n";
