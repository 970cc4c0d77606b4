// SPDX-License-Identifier: MIT
// The resampler that file and live sources share: libsoxr, one channel of floats.
#include "platform/host/linux/sources/resampler.h"

namespace host::sources {

soxr_t open_resampler(double from_hz, double to_hz, std::string* why) {
  soxr_error_t error = nullptr;
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_16_BITQ, 0);
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_t s = soxr_create(from_hz, to_hz, 1, &error, &io, &quality, &runtime);
  if (s && error) {
    soxr_delete(s);
    s = nullptr;
  }
  if (!s && why) *why = std::string("cannot resample: ") + soxr_strerror(error);
  return s;
}

}  // namespace host::sources
