// SPDX-License-Identifier: MIT
// The transform one step after another, as the 16-bit machine runs it: the
// reference that every faster path must match bit for bit, and the path wherever
// no faster one applies.
//
// Every product and sum is formed on sign-extended 32-bit values, every >> is an
// arithmetic shift (the floor of the quotient), every store keeps the low 16 bits.
#pragma once

#include <cstdint>

namespace fft::plain {

// One butterfly of a complex stage: A = (a[0], a[1]) and B = (b[0], b[1]) become
// (A + W*B) / 2 and (A - W*B) / 2, W given by the stored pair (s, c) = (-sin, -cos)
// of its angle, truncated in the order below.
inline void butterfly(int16_t* a, int16_t* b, int32_t s, int32_t c) {
  const int32_t b_re = b[0];
  const int32_t tr = (b_re * c + b[1] * s) >> 15;
  a[0] = int16_t((a[0] - tr) >> 1);
  b[0] = int16_t(a[0] + tr);
  const int32_t ti = (b_re * s - b[1] * c) >> 15;
  b[1] = int16_t((a[1] - ti) >> 1);
  a[1] = int16_t(b[1] + ti);
}

// The 32-bit sum of two products of the separation pass. Its factors carry 17 bits,
// so the sum can leave the signed range; the 32-bit register wraps, and so does this.
inline int32_t wrapping_sum(int32_t a, int32_t b, int32_t c, int32_t d) {
  return int32_t(uint32_t(a) * uint32_t(b) + uint32_t(c) * uint32_t(d));
}

// One step of the separation pass: the pair H1 at element p (bin k) and H2 at
// element q (bin N/2 - k) with the stored pair (s, c) of the angle 2*pi*k/N. Both
// are read before anything is written; when p == q the writes to q stand.
inline void separate(int16_t* x, int p, int q, int32_t s, int32_t c) {
  const int32_t h1_re = x[p], h1_im = x[p + 1];
  const int32_t h2_re = x[q], h2_im = x[q + 1];
  const int32_t d_re = h1_re - h2_re, s_re = h1_re + h2_re;
  const int32_t d_im = h1_im - h2_im, s_im = h1_im + h2_im;
  const int32_t t1 = wrapping_sum(s_im, c, -d_re, s) >> 15;
  const int32_t r = (s_re - t1) >> 1;
  const int32_t t2 = wrapping_sum(s_im, s, d_re, c) >> 15;
  const int32_t i = (t2 - d_im) >> 1;
  x[p] = int16_t(r);
  x[p + 1] = int16_t(d_im + i);
  x[q] = int16_t(t1 + r);
  x[q + 1] = int16_t(i);
}

// The three passes over fft_table_length values, with SinTable and BitReversed.
void complex_stages(int16_t* data);
// Bin 0: the sum of element 0's parts, imaginary part 0.
void bin_zero(int16_t* data);
void separation(int16_t* data);

// All three in order.
void real_fft(int16_t* data);

}  // namespace fft::plain
