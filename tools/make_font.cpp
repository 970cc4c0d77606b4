// SPDX-License-Identifier: MIT
// make_font FONT.psf[.gz] OUTPUT.cpp
//
// Turns a Linux console font (PSF1 or PSF2, gzip'd or not) with an 8x8 cell into
// the graphics layer's font table: 256 glyphs indexed by character code in code
// page 437, the character set of the PC's own ROM font. Each code's Unicode
// character is looked up in the font's Unicode table. A character the font lacks
// is shown as the font's replacement glyph (U+FFFD), or as a hollow box when it
// has none; code 0 stays blank. Every printable ASCII character must be there.
//
// Runs at build time only: the program carries the table and never reads the font.

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int cell = 8;  // rows per glyph, and pixels per row
using glyph = std::array<uint8_t, cell>;

// Code page 437 in Unicode, the graphic forms of 01h-1Fh and 7Fh included.
// 00h has no character.
constexpr uint32_t cp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20h
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30h
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40h
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50h
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60h
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70h
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Fonts often carry the pointers of 10h and 11h under their geometric-shape names.
constexpr struct {
  uint32_t wanted, alternative;
} alternatives[] = {{0x25BA, 0x25B6}, {0x25C4, 0x25C0}};

constexpr uint32_t replacement_character = 0xFFFD;
constexpr glyph hollow_box = {0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00};

struct console_font {
  std::vector<glyph> glyphs;
  std::map<uint32_t, size_t> glyph_of;  // Unicode character -> glyph index, first wins
};

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

bool read_file(const char* path, std::vector<uint8_t>* data) {
  gzFile in = gzopen(path, "rb");  // reads an uncompressed file as it is
  if (!in) return false;
  uint8_t buffer[16384];
  int got = 0;
  while ((got = gzread(in, buffer, sizeof buffer)) > 0) data->insert(data->end(), buffer, buffer + got);
  const bool ok = got == 0;
  gzclose(in);
  return ok;
}

// The glyphs; the caller has checked that count glyphs of 8 bytes fit.
void take_glyphs(const uint8_t* bitmaps, size_t count, console_font* font) {
  font->glyphs.resize(count);
  for (size_t g = 0; g < count; ++g) std::memcpy(font->glyphs[g].data(), bitmaps + g * cell, cell);
}

// PSF1: 36h 04h, mode, bytes per glyph. Mode bit 0: 512 glyphs instead of 256;
// bits 1-2: a Unicode table follows, per glyph 16-bit characters, FFFEh starting
// the sequences (ignored here), FFFFh ending the glyph's entry.
const char* parse_psf1(const std::vector<uint8_t>& data, console_font* font) {
  const uint8_t mode = data[2], height = data[3];
  if (height != cell) return "the glyphs are not 8 rows high";
  const size_t count = (mode & 0x01) ? 512 : 256;
  const size_t table = 4 + count * cell;
  if (data.size() < table) return "the file ends inside the glyphs";
  take_glyphs(data.data() + 4, count, font);
  if (!(mode & 0x06)) return "the font has no Unicode table";
  size_t g = 0;
  bool in_sequence = false;
  for (size_t i = table; i + 1 < data.size() && g < count; i += 2) {
    const uint32_t u = data[i] | data[i + 1] << 8;
    if (u == 0xFFFF) {
      ++g;
      in_sequence = false;
    } else if (u == 0xFFFE) {
      in_sequence = true;
    } else if (!in_sequence) {
      font->glyph_of.emplace(u, g);
    }
  }
  return nullptr;
}

// PSF2: 72h B5h 4Ah 86h, then version, header size, flags, count, bytes per glyph,
// height and width as 32-bit little-endian words. Flag bit 0: a Unicode table in
// UTF-8 follows the glyphs, FEh starting the sequences, FFh ending each entry.
const char* parse_psf2(const std::vector<uint8_t>& data, console_font* font) {
  if (data.size() < 32) return "the header is cut short";
  const uint32_t header = le32(&data[8]), flags = le32(&data[12]), count = le32(&data[16]);
  const uint32_t bytes = le32(&data[20]), height = le32(&data[24]), width = le32(&data[28]);
  if (width != cell || height != cell || bytes != cell) return "the glyphs are not 8x8";
  if (header < 32 || count > 65536 || data.size() < header + size_t(count) * cell)
    return "the file ends inside the glyphs";
  take_glyphs(data.data() + header, count, font);
  if (!(flags & 0x01)) return "the font has no Unicode table";
  size_t g = 0;
  bool in_sequence = false;
  for (size_t i = header + size_t(count) * cell; i < data.size() && g < count;) {
    const uint8_t b = data[i];
    if (b == 0xFF) {
      ++g;
      in_sequence = false;
      ++i;
      continue;
    }
    if (b == 0xFE) {
      in_sequence = true;
      ++i;
      continue;
    }
    const size_t length = b < 0x80 ? 1 : (b >> 5) == 0x06 ? 2 : (b >> 4) == 0x0E ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > data.size()) return "the Unicode table holds malformed UTF-8";
    uint32_t u = length == 1 ? b : b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) u = u << 6 | (data[i + k] & 0x3F);
    if (!in_sequence) font->glyph_of.emplace(u, g);
    i += length;
  }
  return nullptr;
}

const char* parse(const std::vector<uint8_t>& data, console_font* font) {
  if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) return parse_psf1(data, font);
  if (data.size() >= 4 && le32(&data[0]) == 0x864AB572) return parse_psf2(data, font);
  return "not a PSF1 or PSF2 console font";
}

const glyph* find(const console_font& font, uint32_t u) {
  const auto it = font.glyph_of.find(u);
  return it == font.glyph_of.end() ? nullptr : &font.glyphs[it->second];
}

std::string escaped(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_font FONT.psf[.gz] OUTPUT.cpp\n");
    return 2;
  }
  const char* const font_path = argv[1];
  const char* const output_path = argv[2];

  std::vector<uint8_t> data;
  if (!read_file(font_path, &data)) {
    std::fprintf(stderr, "make_font: cannot read %s\n", font_path);
    return 1;
  }
  console_font font;
  if (const char* why = parse(data, &font)) {
    std::fprintf(stderr, "make_font: %s: %s\n", font_path, why);
    return 1;
  }

  const glyph* const stand_in = find(font, replacement_character);
  std::array<glyph, 256> table{};
  std::string lacking;
  for (int code = 1; code < 256; ++code) {
    const glyph* g = find(font, cp437[code]);
    for (const auto& a : alternatives)
      if (!g && a.wanted == cp437[code]) g = find(font, a.alternative);
    if (!g && code >= 0x20 && code <= 0x7E) {
      std::fprintf(stderr, "make_font: %s has no glyph for '%c'\n", font_path, code);
      return 1;
    }
    if (!g) {
      char note[16];
      std::snprintf(note, sizeof note, " %02Xh", code);
      lacking += note;
    }
    table[code] = g ? *g : stand_in ? *stand_in : hollow_box;
  }

  std::string out;
  out += "// Generated at build time by tools/make_font.cpp from\n// ";
  out += font_path;
  out += "\n// Do not edit.\n\n#include \"screen/graphics.h\"\n\nnamespace graphics {\n\n";
  out += "const char font_file[] = \"" + escaped(font_path) + "\";\n\n";
  out += "const uint8_t font[256][8] = {\n";
  for (int code = 0; code < 256; ++code) {
    char line[96];
    const glyph& g = table[code];
    std::snprintf(line, sizeof line, "    {0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X},  // %02Xh",
                  g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], code);
    out += line;
    if (code >= 0x21 && code <= 0x7E) {
      out += " '";
      out += char(code);
      out += '\'';
    }
    out += '\n';
  }
  out += "};\n\n}  // namespace graphics\n";

  // Written whole or not at all, so that a failed run leaves no table behind.
  const std::string temporary = std::string(output_path) + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "make_font: cannot write %s\n", temporary.c_str());
    return 1;
  }
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), output_path) != 0) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "make_font: cannot write %s\n", output_path);
    return 1;
  }
  if (!lacking.empty())
    std::printf("make_font: %s has no glyph for code page 437 characters%s; they show a stand-in\n",
                font_path, lacking.c_str());
  return 0;
}
