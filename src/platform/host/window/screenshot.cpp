// SPDX-License-Identifier: MIT
#include "platform/host/window/screenshot.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <strings.h>
#include <vector>

#include "platform/host/base/files.h"
#include "platform/host/base/printable.h"
#include "platform/pc/vga.h"

namespace host::screenshot {
namespace {

constexpr int width = pc::vga::width;
constexpr int height = pc::vga::height;

void to_row(const uint32_t* rgb, png_byte* row) {
  for (int x = 0; x < width; ++x) {
    row[3 * x + 0] = png_byte(rgb[x] >> 16);
    row[3 * x + 1] = png_byte(rgb[x] >> 8);
    row[3 * x + 2] = png_byte(rgb[x]);
  }
}

// What libpng had to say when it gave up, kept rather than printed: the failure
// is told once, by whoever asked for the screenshot. errno is the write's, taken
// before anything else can change it.
struct png_failure {
  int error = 0;
  char message[128] = {};
};

[[noreturn]] void keep_png_error(png_structp png, png_const_charp message) {
  png_failure* kept = static_cast<png_failure*>(png_get_error_ptr(png));
  kept->error = errno;
  std::snprintf(kept->message, sizeof kept->message, "%s", message ? message : "");
  png_longjmp(png, 1);
}

void ignore_png_warning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: nothing here owns anything that a jump
// would leak, the caller's writer is abandoned on false.
bool encode_png(FILE* out, const uint32_t* rgb, png_failure* kept) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, kept, keep_png_error, ignore_png_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  static thread_local png_byte row[3 * width];
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    errno = kept->error;
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    to_row(rgb + y * width, row);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool encode_ppm(FILE* out, const uint32_t* rgb) {
  if (std::fprintf(out, "P6\n%d %d\n255\n", width, height) < 0) return false;
  png_byte row[3 * width];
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
  errno = 0;
  png_failure kept;
  const bool encoded =
      f == format::png ? encode_png(w.stream, rgb, &kept) : encode_ppm(w.stream, rgb);
  if (!encoded && errno == 0 && kept.message[0] != '\0') {
    // libpng's own reason, with no write behind it.
    files::abandon(&w);
    *error = printable(path) + ": " + kept.message;
    return false;
  }
  if (!encoded) w.error = errno ? errno : EIO;
  return files::commit(&w, error, replace);
}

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
    if (lstat(path.c_str(), &st) == 0) continue;
    // Another program may take the name meanwhile: then the next one.
    if (write_to(path, rgb, false, error)) return path;
    if (errno != EEXIST) return "";
  }
  *error = printable(folder) + ": vuly-0001.png to vuly-9999.png are all taken";
  return "";
}

}  // namespace host::screenshot
