// SPDX-License-Identifier: MIT
#include "dsp/fft_avx2.h"

#include <cassert>

#include "dsp/fft.h"
#include "dsp/fft_plain.h"
#include "platform/api/simd.h"

#if VULY_VECTOR
#include <immintrin.h>

namespace fft::avx2 {

namespace {

constexpr int max_half = 1024;  // complex elements at N = 2048

// A complex element in one 32-bit lane, as it lies in memory: real part low.
constexpr uint32_t pack(int32_t low, int32_t high) {
  return uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16;
}

struct alignas(32) lanes {
  uint32_t lane[8];
};

int half = 0;  // complex elements of the length prepared
// Whether pairing the stages from h = N/4 down leaves h = 32 on its own, for the
// length prepared.
bool lone_h32 = false;

// Stages with h >= 8, group t >= 1: the twiddle as the word pairs that madd weighs
// B with, (c, s) for tr and (s, -c) for ti, so that a madd gives
// B.re*c + B.im*s and B.re*s - B.im*c. Group 0 (c = -32768, whose negation does not
// fit 16 bits) has a kernel of its own.
uint32_t tr_weights[max_half / 16];
uint32_t ti_weights[max_half / 16];

// Stages h = 4, 2, 1, run on chunks of 16 complex elements, with each group's
// weights in the lanes where the shuffles put its elements. In chunk 0, group 0's
// -c is stored as 32767, and a second madd with the fix adds the missing B.im * 1.
lanes short_tr_weights[3][max_half / 16];
lanes short_ti_weights[3][max_half / 16];
lanes short_ti_fix[3];

// Separation pass, eight pairs per register. Step 0 takes the pairs of the bins
// whose elements lie below 16 (octaves 2, 4 and 8, and k = N/4, its own partner),
// gathered from the first two registers; every other step a run of eight elements
// of one octave and the run that mirrors it. Per step: s and c of each lane's H1 as
// 32-bit, and where the elements begin.
constexpr int max_separation_steps = max_half / 16;
lanes separation_s[max_separation_steps];
lanes separation_c[max_separation_steps];
int16_t separation_lower[max_separation_steps];
int16_t separation_upper[max_separation_steps];
int separation_steps = 0;
// The same as the word pairs that madd weighs H1 and H2 with (real part low):
// T1 = H1 . (-s, c) + H2 . (s, c) and T2 = H1 . (c, s) + H2 . (-c, s). Where a lane
// holds s or c = -32768, whose negation does not fit 16 bits, the step takes the
// 32-bit products instead.
struct separation_weights {
  lanes t1_h1, t1_h2, t2_h1, t2_h2;
};
separation_weights separation_w[max_separation_steps];
bool separation_wide[max_separation_steps];

// Step 0's elements: lane j pairs H1 = element step0_h1[j] with H2 = element
// 3, 7, 5, 15, 9, 13, 11, 1 in turn (separate_low_octaves gathers both); the
// weights are H1's.
constexpr int step0_h1[8] = {2, 4, 6, 8, 14, 10, 12, 1};

VULY_AVX2_INLINE __m256i load(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
VULY_AVX2_INLINE __m256i load(const lanes& l) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(l.lane));
}
VULY_AVX2_INLINE void store(int16_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Finishes eight butterflies from xr = B.re*c + B.im*s and xi = B.re*s - B.im*c,
// in 32-bit lanes:
//   A.re <- (A.re - tr) >> 1    B.re <- (A.re + tr) >> 1
//   B.im <- (A.im - ti) >> 1    A.im <- (A.im + ti) >> 1
// which are the stores of the written sequence (B.re = new A.re + tr wraps alike).
// The real parts are formed whole, tr = xr >> 15, their low 16 bits the result. The
// imaginary ones at 2^15 times their value, so that bits 16..31 of A.im +- t are
// (A.im +- t) >> 1 in 16 bits, where they are stored.
VULY_AVX2_INLINE void combine(__m256i& a, __m256i& b, __m256i xr, __m256i xi) {
  const __m256i floor_15 = _mm256_set1_epi32(int32_t(0xFFFF8000));
  const __m256i tr = _mm256_srai_epi32(xr, 15);
  const __m256i ti = _mm256_and_si256(xi, floor_15);  // (xi >> 15) << 15
  const __m256i a_re = _mm256_madd_epi16(a, _mm256_set1_epi32(1));
  // A.im * 2^15 with A.re's bits below bit 15, where no carry can reach bit 16.
  const __m256i a_im = _mm256_srai_epi32(a, 1);
  const __m256i new_a_re = _mm256_srai_epi32(_mm256_sub_epi32(a_re, tr), 1);
  const __m256i new_b_re = _mm256_srai_epi32(_mm256_add_epi32(a_re, tr), 1);
  const __m256i new_b_im = _mm256_sub_epi32(a_im, ti);
  const __m256i new_a_im = _mm256_add_epi32(a_im, ti);
  a = _mm256_blend_epi16(new_a_re, new_a_im, 0xAA);
  b = _mm256_blend_epi16(new_b_re, new_b_im, 0xAA);
}

VULY_AVX2_INLINE void butterfly(__m256i& a, __m256i& b, __m256i tr_w, __m256i ti_w) {
  combine(a, b, _mm256_madd_epi16(b, tr_w), _mm256_madd_epi16(b, ti_w));
}

// W = 1, (s, c) = (0, -32768): tr = -B.re and ti = B.im exactly, so A and B become
// floor((A + B) / 2) and floor((A - B) / 2) part by part, sixteen at a time.
VULY_AVX2_INLINE void butterfly_w1(__m256i& a, __m256i& b) {
  const __m256i ones = _mm256_set1_epi32(-1);
  const __m256i x = _mm256_xor_si256(a, b);
  const __m256i sum = _mm256_add_epi16(_mm256_and_si256(a, b), _mm256_srai_epi16(x, 1));
  // a - b = a + ~b + 1, and floor((z + 1) / 2) = ceil(z / 2) = (a | ~b) - ((a ^ ~b) >> 1).
  const __m256i not_b = _mm256_xor_si256(b, ones);
  const __m256i difference = _mm256_sub_epi16(_mm256_or_si256(a, not_b),
                                              _mm256_srai_epi16(_mm256_xor_si256(x, ones), 1));
  a = sum;
  b = difference;
}

// One butterfly of a stage with h >= 8 on eight elements of group t; group 0 has
// W = 1.
VULY_AVX2_INLINE void group_butterfly(__m256i& a, __m256i& b, int t) {
  if (t == 0) {
    butterfly_w1(a, b);
  } else {
    butterfly(a, b, _mm256_set1_epi32(int32_t(tr_weights[t])),
              _mm256_set1_epi32(int32_t(ti_weights[t])));
  }
}

// Two stages on four registers of elements at equal steps within group t of the
// first: its butterflies in pairs (0, 2) and (1, 3), then the second stage's, (0, 1)
// in its group 2t and (2, 3) in group 2t + 1.
template <bool first_group>
VULY_AVX2_INLINE void two_stages(__m256i& e0, __m256i& e1, __m256i& e2, __m256i& e3, int t) {
  if constexpr (first_group) {
    butterfly_w1(e0, e2);
    butterfly_w1(e1, e3);
    butterfly_w1(e0, e1);
  } else {
    const __m256i tr_w = _mm256_set1_epi32(int32_t(tr_weights[t]));
    const __m256i ti_w = _mm256_set1_epi32(int32_t(ti_weights[t]));
    butterfly(e0, e2, tr_w, ti_w);
    butterfly(e1, e3, tr_w, ti_w);
    group_butterfly(e0, e1, 2 * t);
  }
  group_butterfly(e2, e3, 2 * t + 1);
}

// Stages h and h / 2 together, each element loaded and stored once for both: in
// group t of stage h, the eight elements at j, j + h/2, j + h and j + 3h/2.
template <bool first_group>
VULY_AVX2_INLINE void stage_pair_group(int16_t* x, int group, int h, int t) {
  const int q = h / 2;
  for (int j = group; j < group + q; j += 8) {
    int16_t* p = x + 2 * j;
    __m256i e0 = load(p), e1 = load(p + 2 * q), e2 = load(p + 2 * h), e3 = load(p + 2 * (h + q));
    two_stages<first_group>(e0, e1, e2, e3, t);
    store(p, e0);
    store(p + 2 * q, e1);
    store(p + 2 * h, e2);
    store(p + 2 * (h + q), e3);
  }
}

VULY_AVX2 void stage_pair(int16_t* x, int h) {
  stage_pair_group<true>(x, 0, h, 0);
  int t = 1;
  for (int group = 2 * h; group < half; group += 2 * h, ++t)
    stage_pair_group<false>(x, group, h, t);
}

// The stages with h >= 64, two at a time from the first; an h = 32 left over goes
// with the short stages.
VULY_AVX2 void long_stages(int16_t* x) {
  for (int h = half / 2; h >= 64; h >>= 2) stage_pair(x, h);
}

template <bool first_chunk>
VULY_AVX2_INLINE void short_stage(__m256i& a, __m256i& b, int stage, int chunk) {
  const __m256i xr = _mm256_madd_epi16(b, load(short_tr_weights[stage][chunk]));
  __m256i xi = _mm256_madd_epi16(b, load(short_ti_weights[stage][chunk]));
  if constexpr (first_chunk)
    xi = _mm256_add_epi32(xi, _mm256_madd_epi16(b, load(short_ti_fix[stage])));
  combine(a, b, xr, xi);
}

// The last three stages of one chunk of 16 complex elements, e0 .. e15, held in v0
// (e0 - e7) and v1 (e8 - e15). Each stage gathers its A elements into one register
// and its B elements into another; the next stage gathers from there, and only the
// last puts the chunk back in order.
template <bool first_chunk>
VULY_AVX2_INLINE void short_chunk(int16_t* x, int chunk, __m256i v0, __m256i v1) {
  int16_t* p = x + 32 * chunk;

  // h = 4: a = e0-e3 | e8-e11, b = e4-e7 | e12-e15.
  __m256i a = _mm256_permute2x128_si256(v0, v1, 0x20);
  __m256i b = _mm256_permute2x128_si256(v0, v1, 0x31);
  short_stage<first_chunk>(a, b, 0, chunk);

  // h = 2: a = e0 e1 e4 e5 | e8 e9 e12 e13, b = e2 e3 e6 e7 | e10 e11 e14 e15.
  __m256i c = _mm256_unpacklo_epi64(a, b);
  __m256i d = _mm256_unpackhi_epi64(a, b);
  short_stage<first_chunk>(c, d, 1, chunk);

  // h = 1: the even lanes of c and d are the A elements, the odd lanes the B.
  // a = e0 e4 e2 e6 | e8 e12 e10 e14, b = e1 e5 e3 e7 | e9 e13 e11 e15.
  a = _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castsi256_ps(c), _mm256_castsi256_ps(d), 0x88));
  b = _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castsi256_ps(c), _mm256_castsi256_ps(d), 0xDD));
  short_stage<first_chunk>(a, b, 2, chunk);

  // Back through the layouts of h = 2 and h = 4 to e0 .. e15.
  c = _mm256_unpacklo_epi32(a, b);
  d = _mm256_unpackhi_epi32(a, b);
  a = _mm256_unpacklo_epi64(c, d);
  b = _mm256_unpackhi_epi64(c, d);
  store(p, _mm256_permute2x128_si256(a, b, 0x20));
  store(p + 16, _mm256_permute2x128_si256(a, b, 0x31));
}

// Stages h = 16 and 8 on 32 complex elements e0 .. e3, group t of h = 16 (groups
// 2t and 2t + 1 of h = 8), then the short stages of its two chunks.
template <bool first>
VULY_AVX2_INLINE void chunk_of_32(int16_t* x, int t, __m256i e0, __m256i e1, __m256i e2,
                                  __m256i e3) {
  two_stages<first>(e0, e1, e2, e3, t);
  short_chunk<first>(x, 2 * t, e0, e1);
  short_chunk<false>(x, 2 * t + 1, e2, e3);
}

template <bool first>
VULY_AVX2_INLINE void chunk_of_32(int16_t* x, int t) {
  const int16_t* p = x + 64 * t;
  chunk_of_32<first>(x, t, load(p), load(p + 16), load(p + 32), load(p + 48));
}

// Where the long stages end with h = 32 on their own, that stage goes with the
// short ones: 64 complex elements, group u of h = 32, then its two halves.
template <bool first>
VULY_AVX2_INLINE void chunk_of_64(int16_t* x, int u) {
  const int16_t* p = x + 128 * u;
  __m256i f0 = load(p), f1 = load(p + 16), f2 = load(p + 32), f3 = load(p + 48);
  __m256i f4 = load(p + 64), f5 = load(p + 80), f6 = load(p + 96), f7 = load(p + 112);
  group_butterfly(f0, f4, u);
  group_butterfly(f1, f5, u);
  group_butterfly(f2, f6, u);
  group_butterfly(f3, f7, u);
  chunk_of_32<first>(x, 2 * u, f0, f1, f2, f3);
  chunk_of_32<false>(x, 2 * u + 1, f4, f5, f6, f7);
}

// h = 16 and below (from 32 where the long stages leave it), each chunk loaded and
// stored once; at 16 elements h = 8 is the first stage.
VULY_AVX2 void short_stages(int16_t* x) {
  if (half == 16) {
    __m256i e0 = load(x), e1 = load(x + 16);
    butterfly_w1(e0, e1);
    short_chunk<true>(x, 0, e0, e1);
    return;
  }
  if (lone_h32) {
    chunk_of_64<true>(x, 0);
    for (int u = 1; u < half / 64; ++u) chunk_of_64<false>(x, u);
    return;
  }
  chunk_of_32<true>(x, 0);
  for (int t = 1; t < half / 32; ++t) chunk_of_32<false>(x, t);
}

// Eight pairs at once, H1 and H2 one complex element per lane: the new H1 and H2.
// Exactly the written sequence, lane by lane: 32-bit sums that wrap, >> 15 and
// >> 1 as arithmetic shifts, the low 16 bits stored.
VULY_AVX2_INLINE void separate_lanes(__m256i& h1, __m256i& h2, int v) {
  __m256i t1, r, t2, im, d_im;
  if (separation_wide[v]) [[unlikely]] {
    const __m256i s = load(separation_s[v]);
    const __m256i c = load(separation_c[v]);
    const __m256i h1_re = _mm256_srai_epi32(_mm256_slli_epi32(h1, 16), 16);
    const __m256i h1_im = _mm256_srai_epi32(h1, 16);
    const __m256i h2_re = _mm256_srai_epi32(_mm256_slli_epi32(h2, 16), 16);
    const __m256i h2_im = _mm256_srai_epi32(h2, 16);
    const __m256i d_re = _mm256_sub_epi32(h1_re, h2_re);
    const __m256i s_re = _mm256_add_epi32(h1_re, h2_re);
    d_im = _mm256_sub_epi32(h1_im, h2_im);
    const __m256i s_im = _mm256_add_epi32(h1_im, h2_im);
    // The low 32 bits of each product and sum: the wrap of the 32-bit registers.
    t1 = _mm256_srai_epi32(
        _mm256_sub_epi32(_mm256_mullo_epi32(s_im, c), _mm256_mullo_epi32(d_re, s)), 15);
    r = _mm256_srai_epi32(_mm256_sub_epi32(s_re, t1), 1);
    t2 = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(s_im, s), _mm256_mullo_epi32(d_re, c)), 15);
    im = _mm256_srai_epi32(_mm256_sub_epi32(t2, d_im), 1);
  } else {
    // Each madd sums two 16 x 16-bit products; at two of -32768 * -32768 it
    // wraps to -2^31 as the 32-bit sum of the written sequence does.
    const separation_weights& w = separation_w[v];
    const __m256i re_only = _mm256_set1_epi32(1), im_only = _mm256_set1_epi32(1 << 16);
    t1 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(h1, load(w.t1_h1)),
                                            _mm256_madd_epi16(h2, load(w.t1_h2))),
                           15);
    t2 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(h1, load(w.t2_h1)),
                                            _mm256_madd_epi16(h2, load(w.t2_h2))),
                           15);
    const __m256i s_re =
        _mm256_add_epi32(_mm256_madd_epi16(h1, re_only), _mm256_madd_epi16(h2, re_only));
    d_im = _mm256_sub_epi32(_mm256_madd_epi16(h1, im_only), _mm256_madd_epi16(h2, im_only));
    r = _mm256_srai_epi32(_mm256_sub_epi32(s_re, t1), 1);
    im = _mm256_srai_epi32(_mm256_sub_epi32(t2, d_im), 1);
  }
  h1 = _mm256_blend_epi16(r, _mm256_slli_epi32(_mm256_add_epi32(d_im, im), 16), 0xAA);
  h2 = _mm256_blend_epi16(_mm256_add_epi32(t1, r), _mm256_slli_epi32(im, 16), 0xAA);
}

// The register of v's lanes l0 .. l7.
VULY_AVX2_INLINE __m256i lanes_of(__m256i v, int l0, int l1, int l2, int l3, int l4, int l5,
                                  int l6, int l7) {
  return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(l0, l1, l2, l3, l4, l5, l6, l7));
}

// Step 0 on elements 0 - 15 (element 0, bin 0, stays as it is): the lanes gathered
// from both registers by one index each, the results put back the same way.
VULY_AVX2_INLINE void separate_low_octaves(int16_t* x) {
  const __m256i low = load(x), high = load(x + 16);
  constexpr int from_high = 0x78;  // lanes 3 - 6 hold elements 8 - 15
  const __m256i h1_at = _mm256_setr_epi32(2, 4, 6, 0, 6, 2, 4, 1);
  const __m256i h2_at = _mm256_setr_epi32(3, 7, 5, 7, 1, 5, 3, 1);
  __m256i h1 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(low, h1_at),
                                  _mm256_permutevar8x32_epi32(high, h1_at), from_high);
  __m256i h2 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(low, h2_at),
                                  _mm256_permutevar8x32_epi32(high, h2_at), from_high);
  separate_lanes(h1, h2, 0);
  // Element 1 is H1 and H2 of lane 7; H2's values are the ones that stand.
  const __m256i low_h1 = lanes_of(h1, 0, 0, 0, 0, 1, 0, 2, 0);
  const __m256i low_h2 = lanes_of(h2, 0, 7, 0, 0, 0, 2, 0, 1);
  const __m256i high_h1 = lanes_of(h1, 3, 0, 5, 0, 6, 0, 4, 0);
  const __m256i high_h2 = lanes_of(h2, 0, 4, 0, 6, 0, 5, 0, 3);
  store(x, _mm256_blend_epi32(_mm256_blend_epi32(low, low_h1, 0x54), low_h2, 0xAA));
  store(x + 16, _mm256_blend_epi32(high_h1, high_h2, 0xAA));
}

// Bins k and N/2 - k lie at complex elements e and e ^ (2^b - 1), where 2^b is the
// highest bit of e: mirrored within the octave [2^b, 2^(b+1)). Each octave from 16
// up is walked from both ends, the upper register reversed so that lane j pairs
// with lane j.
VULY_AVX2 void separation_pass(int16_t* x) {
  separate_low_octaves(x);
  for (int v = 1; v < separation_steps; ++v) {
    int16_t* lower = x + separation_lower[v];
    int16_t* upper = x + separation_upper[v];
    const __m256i l = load(lower);
    // The upper run's halves loaded crosswise, then each half reversed.
    const __m256i u = _mm256_shuffle_epi32(
        _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + 8))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper)), 1),
        0x1B);
    // The lower element is H1 in the even lanes, the upper one in the odd lanes.
    __m256i h1 = _mm256_blend_epi32(l, u, 0xAA);
    __m256i h2 = _mm256_blend_epi32(u, l, 0xAA);
    separate_lanes(h1, h2, v);
    store(lower, _mm256_blend_epi32(h1, h2, 0xAA));
    const __m256i w = _mm256_shuffle_epi32(_mm256_blend_epi32(h2, h1, 0xAA), 0x1B);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(upper + 8), _mm256_castsi256_si128(w));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(upper), _mm256_extracti128_si256(w, 1));
  }
}

}  // namespace

bool supported() { return simd::avx2(); }

bool prepare(int length) {
  if (length < 32 || !supported()) return false;
  assert(length == fft_table_length && length <= 2 * max_half);
  half = length / 2;
  int h = half / 2;
  while (h >= 64) h >>= 2;
  lone_h32 = h == 32;
  // s and c of pair p in storage order.
  const auto s_of = [](int p) { return int32_t(SinTable[2 * p]); };
  const auto c_of = [](int p) { return int32_t(SinTable[2 * p + 1]); };

  // Only pair 0 (W = 1) holds c = -32768 among the angles the stages read.
  for (int t = 1; t < half / 16; ++t) {
    assert(c_of(t) != -32768);
    tr_weights[t] = pack(c_of(t), s_of(t));
    ti_weights[t] = pack(s_of(t), -c_of(t));
  }

  // The group in each lane after the shuffles of short_chunk, for h = 4, 2, 1.
  static constexpr int groups_per_chunk[3] = {2, 4, 8};
  static constexpr int lane_group[3][8] = {
      {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 2, 1, 3, 4, 6, 5, 7}};
  for (int stage = 0; stage < 3; ++stage) {
    short_ti_fix[stage] = {};
    for (int chunk = 0; chunk < half / 16; ++chunk) {
      for (int lane = 0; lane < 8; ++lane) {
        const int group = chunk * groups_per_chunk[stage] + lane_group[stage][lane];
        const int32_t s = s_of(group), c = c_of(group);
        short_tr_weights[stage][chunk].lane[lane] = pack(c, s);
        if (c == -32768) {
          assert(group == 0 && s == 0);
          short_ti_weights[stage][chunk].lane[lane] = pack(s, 32767);
          short_ti_fix[stage].lane[lane] = pack(0, 1);
        } else {
          short_ti_weights[stage][chunk].lane[lane] = pack(s, -c);
        }
      }
    }
  }

  // Step 0 takes the lanes listed above, every other step the runs of an octave.
  const auto set_lane = [&](int v, int lane, int h1) {
    const int32_t s = s_of(h1), c = c_of(h1);
    separation_s[v].lane[lane] = uint32_t(s);
    separation_c[v].lane[lane] = uint32_t(c);
    separation_w[v].t1_h1.lane[lane] = pack(-s, c);
    separation_w[v].t1_h2.lane[lane] = pack(s, c);
    separation_w[v].t2_h1.lane[lane] = pack(c, s);
    separation_w[v].t2_h2.lane[lane] = pack(-c, s);
    if (s == -32768 || c == -32768) separation_wide[v] = true;
  };
  separation_wide[0] = false;
  for (int lane = 0; lane < 8; ++lane) set_lane(0, lane, step0_h1[lane]);
  int v = 1;
  for (int base = 16; base < half; base *= 2) {
    for (int i = 0; i < base / 2; i += 8, ++v) {
      separation_lower[v] = int16_t(2 * (base + i));
      separation_upper[v] = int16_t(2 * (2 * base - 8 - i));
      separation_wide[v] = false;
      for (int lane = 0; lane < 8; ++lane)
        set_lane(v, lane, lane % 2 == 0 ? base + i + lane : 2 * base - 1 - i - lane);
    }
  }
  separation_steps = v;
  return true;
}

void complex_stages(int16_t* data) {
  assert(half == fft_table_length / 2 && data);
  long_stages(data);
  short_stages(data);
}

void separation(int16_t* data) {
  assert(half == fft_table_length / 2 && data);
  separation_pass(data);
}

void real_fft(int16_t* data) {
  complex_stages(data);
  plain::bin_zero(data);
  separation(data);
}

}  // namespace fft::avx2

#else  // built without the vector paths: the plain transform serves

namespace fft::avx2 {

bool supported() { return false; }
bool prepare(int) { return false; }
void complex_stages(int16_t* data) { plain::complex_stages(data); }
void separation(int16_t* data) { plain::separation(data); }
void real_fft(int16_t* data) { plain::real_fft(data); }

}  // namespace fft::avx2

#endif
