// SPDX-License-Identifier: MIT
// The page's PNG encoder: the image data in stored deflate blocks, so that no
// compression library is needed; any PNG reader takes it, pixel for pixel.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/host/window/png_encoder.h"
#include "platform/pc/vga.h"

namespace host::png {
namespace {

constexpr int width = pc::vga::width;
constexpr int height = pc::vga::height;

uint32_t crc_table[256];

void make_crc_table() {
  if (crc_table[1]) return;
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crc_table[n] = c;
  }
}

uint32_t crc(const uint8_t* data, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = crc_table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

// A chunk: length, type, data, and the CRC of type and data.
void chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  put32(out, uint32_t(data.size()));
  const size_t from = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  put32(out, crc(out->data() + from, out->size() - from));
}

}  // namespace

bool encode(FILE* out, const uint32_t* rgb, std::string*) {
  make_crc_table();
  // Each row is its filter byte (none) and its pixels.
  std::vector<uint8_t> raw;
  raw.reserve(size_t(height) * (1 + 3 * width));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      const uint32_t p = rgb[y * width + x];
      raw.push_back(uint8_t(p >> 16));
      raw.push_back(uint8_t(p >> 8));
      raw.push_back(uint8_t(p));
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  constexpr size_t most = 65535;
  for (size_t at = 0; at < raw.size(); at += most) {
    const size_t n = std::min(most, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);  // the last block, stored
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
  }
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  put32(&z, (b << 16) | a);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put32(&header, width);
  put32(&header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter set, no interlace
  chunk(&png, "IHDR", header);
  chunk(&png, "IDAT", z);
  chunk(&png, "IEND", {});
  return std::fwrite(png.data(), 1, png.size(), out) == png.size();
}

}  // namespace host::png
