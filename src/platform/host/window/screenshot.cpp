// SPDX-License-Identifier: MIT
#include "platform/host/window/screenshot.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <strings.h>
#include <vector>

#include "platform/host/base/files.h"
#include "platform/host/base/printable.h"
#include "platform/host/window/png_encoder.h"
#include "platform/pc/vga.h"

namespace host::screenshot {
namespace {

constexpr int width = pc::vga::width;
constexpr int height = pc::vga::height;

// Unpacks one screen row into three bytes a pixel, red first: 0x123456 becomes 12 34 56, and the
// top byte is dropped. row must have room for 3 * width bytes.
void to_row(const uint32_t* rgb, uint8_t* row) {
  for (int x = 0; x < width; ++x) {
    row[3 * x + 0] = uint8_t(rgb[x] >> 16);
    row[3 * x + 1] = uint8_t(rgb[x] >> 8);
    row[3 * x + 2] = uint8_t(rgb[x]);
  }
}

// Stops at the first failed or short write and leaves errno as that write set it, which write_to
// reads to tell why.
bool encode_ppm(FILE* out, const uint32_t* rgb) {
  if (std::fprintf(out, "P6\n%d %d\n255\n", width, height) < 0) return false;
  uint8_t row[3 * width];
  for (int y = 0; y < height; ++y) {
    to_row(rgb + y * width, row);
    if (std::fwrite(row, 1, sizeof row, out) != sizeof row) return false;
  }
  return true;
}

bool write_to(const std::string& path, const uint32_t* rgb, bool replace, std::string* error) {
  const format f = format_of(path);
  if (f == format::unknown) {
    *error = printable(path) + ": the name must end in .png or .ppm";
    return false;
  }
  files::writer w;
  if (!files::begin(&w, path, error)) return false;
  // Cleared so that an errno still 0 after a failed encode means that the encoder refused the
  // picture, not that a write failed.
  errno = 0;
  std::string refused;
  const bool encoded =
      f == format::png ? png::encode(w.stream, rgb, &refused) : encode_ppm(w.stream, rgb);
  if (!encoded && errno == 0 && !refused.empty()) {
    // The encoder's own reason, with no write behind it.
    files::abandon(&w);
    *error = printable(path) + ": " + refused;
    return false;
  }
  // The writer carries the failure into commit, which is called either way; EIO stands in when no
  // errno was set.
  if (!encoded) w.error = errno ? errno : EIO;
  return files::commit(&w, error, replace);
}

// Strictly longer than the suffix, so a bare ".png" has no ending and its format is unknown.
bool ends_with(const std::string& s, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  return s.size() > n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

}  // namespace

format format_of(const std::string& path) {
  if (ends_with(path, ".png")) return format::png;
  if (ends_with(path, ".ppm")) return format::ppm;
  return format::unknown;
}

bool write_image(const std::string& path, const uint32_t* rgb, std::string* error) {
  return write_to(path, rgb, true, error);
}

bool write(const std::string& path, std::string* error) {
  std::vector<uint32_t> rgb(size_t(width) * height);
  pc::vga::to_rgb(rgb.data());
  return write_image(path, rgb.data(), error);
}

std::string write_numbered(const std::string& folder, const uint32_t* rgb, std::string* error) {
  for (int n = 1; n <= 9999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "vuly-%04d.png", n);
    const std::string path = folder + "/" + name;
    struct stat st{};
    // lstat does not follow links, so a dangling symbolic link also counts as a taken name. An
    // lstat that fails for another reason, such as a missing folder, leaves it to write_to to
    // report.
    if (lstat(path.c_str(), &st) == 0) continue;
    // Another program may take the name meanwhile: then the next one.
    if (write_to(path, rgb, false, error)) return path;
    if (errno != EEXIST) return "";
  }
  *error = printable(folder) + ": vuly-0001.png to vuly-9999.png are all taken";
  return "";
}

}  // namespace host::screenshot
