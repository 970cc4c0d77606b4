// SPDX-License-Identifier: MIT
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include "platform/host/window/png_encoder.h"
#include "platform/pc/vga.h"

namespace host::png {
namespace {

constexpr int width = pc::vga::width;
constexpr int height = pc::vga::height;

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

void to_row(const uint32_t* rgb, png_byte* row) {
  for (int x = 0; x < width; ++x) {
    row[3 * x + 0] = png_byte(rgb[x] >> 16);
    row[3 * x + 1] = png_byte(rgb[x] >> 8);
    row[3 * x + 2] = png_byte(rgb[x]);
  }
}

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

}  // namespace

bool encode(FILE* out, const uint32_t* rgb, std::string* refused) {
  png_failure kept;
  if (encode_png(out, rgb, &kept)) return true;
  if (errno == 0) *refused = kept.message;
  return false;
}

}  // namespace host::png
