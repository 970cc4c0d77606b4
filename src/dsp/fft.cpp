// SPDX-License-Identifier: MIT
#include "dsp/fft.h"

#include <cassert>
#include <cmath>

#include "dsp/fft_avx2.h"
#include "dsp/fft_plain.h"
#include "platform/api/dos.h"
#include "settings/shutdown.h"

namespace fft {

int16_t fft_table_length = 0;
int16_t* SinTable = nullptr;
int16_t* BitReversed = nullptr;
int16_t* fft_data = nullptr;

namespace {

constexpr double two_pi = 6.283185307179586;

// The transform for the tables in force, chosen when they are built.
void (*transform)(int16_t*) = plain::real_fft;

// At a change of length the screen is open and the card is recording: the message
// must reach the text console, and the interrupt handler must not outlive the
// program.
[[noreturn]] void allocation_failed(const char* message) {
  shutdown::stop_capture();
  shutdown::close_screen();
  shutdown::fail(message);
}

int16_t* allocate_table(int values, const char* message) {
  auto* table = static_cast<int16_t*>(dos::heap_alloc(size_t(values) * sizeof(int16_t)));
  if (!table) allocation_failed(message);
  return table;
}

}  // namespace

void allocate_fft_data(int16_t count) {
  fft_data = static_cast<int16_t*>(shutdown::allocate_or_fail(2u * uint32_t(count)));
}

void build_fft_tables(int16_t length) {
  assert(length >= 8 && length <= 2048 && (length & (length - 1)) == 0);
  assert(!SinTable && !BitReversed);
  fft_table_length = length;
  SinTable = allocate_table(length, "Error allocating memory for Sine table.");
  BitReversed = allocate_table(length / 2, "Error allocating memory for BitReversed.");

  // The bits of m from the highest down, each shifted in from the top: e ends as
  // 2 * rev(m), the element at which pair m begins.
  const int half = length / 2;
  for (int m = 0; m < half; ++m) {
    int e = 0;
    for (int d = length / 4; d > 0; d >>= 1) e = (e >> 1) + ((m & d) ? half : 0);
    BitReversed[m] = int16_t(e);
  }

  // -sin and -cos in Q15. Near a = pi the cosine entry rounds to +32768 (m = 1023
  // at 2048) and is kept as its low 16 bits, -32768; no stage reads odd angles.
  for (int m = 0; m < half; ++m) {
    const double a = m * two_pi / length;
    const int p = BitReversed[m];
    SinTable[p] = int16_t(int32_t(std::floor(std::sin(a) * -32768.0 + 0.5)));
    SinTable[p + 1] = int16_t(int32_t(std::floor(std::cos(a) * -32768.0 + 0.5)));
  }

  transform = avx2::prepare(length) ? avx2::real_fft : plain::real_fft;
}

void free_fft_tables() {
  dos::heap_free(BitReversed);
  dos::heap_free(SinTable);
  BitReversed = nullptr;
  SinTable = nullptr;
  fft_table_length = 0;
  transform = plain::real_fft;
}

void real_fft(int16_t* data) {
  assert(fft_table_length > 0 && data);
  transform(data);
}

void reset() {
  if (SinTable || BitReversed) free_fft_tables();
  fft_table_length = 0;
}

}  // namespace fft
