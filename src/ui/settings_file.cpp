// SPDX-License-Identifier: MIT
#include "ui/settings_file.h"

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/api/dos.h"
#include "settings/settings.h"

namespace settings_file {

namespace {

constexpr int line_size = 100;  // 99 characters and the terminator

// Where a conversion stores its number: the width of the field decides how a
// value that does not fit is kept.
struct target {
  enum kind_t { int16, int32, real } kind;
  void* field;
};

// One setting of the file: how the reader matches its line and how the writer
// writes it, with the fields it carries.
struct key_line {
  const char* pattern;  // as the formatted-input rules read it: %d %ld %f, blanks
  const char* line;     // as the writer writes it
  target fields[3];
  int count;
};

using core::settings;

target i16(int16_t& f) { return {target::int16, &f}; }
target i32(int32_t& f) { return {target::int32, &f}; }
target real(float& f) { return {target::real, &f}; }

constexpr int key_count = 23;

// In the order the reader tries them and the writer writes them.
const key_line* key_lines() {
  static key_line table[key_count];
  static const bool filled = [] {
    core::Settings& s = settings;
    int i = 0;
    auto add = [&i](const char* pattern, const char* line, std::initializer_list<target> fields) {
      key_line& k = table[i++];
      k.pattern = pattern;
      k.line = line;
      k.count = 0;
      for (const target& t : fields) k.fields[k.count++] = t;
    };
    auto color = [&add](const char* pattern, const char* line, core::Color& c) {
      add(pattern, line, {i16(c.red), i16(c.green), i16(c.blue)});
    };
    add("SAMPLE RATE:%ld", "Sample rate: %ld\n", {i32(s.sample_rate)});
    add("FFT LENGTH:%d", "FFT length: %d\n", {i16(s.fft_length)});
    add("WINDOW FUNCTION:%d", "Window function: %d\n", {i16(s.window_function)});
    add("LOG FREQ SCALE:%d", "Log freq scale: %d\n", {i16(s.log_freq_scale)});
    add("LOG AMP SCALE:%d", "Log amp scale: %d\n", {i16(s.log_amp_scale)});
    add("BASE DB:%d", "Base db: %d\n", {i16(s.base_db)});
    add("TOP DB:%d", "Top db: %d\n", {i16(s.top_db)});
    add("MAX AMP:%f", "Max amp: %g\n", {real(s.max_amp)});
    add("DB/OCTAVE GAIN:%d", "DB/octave gain: %d\n", {i16(s.db_octave_gain)});
    // Read and written whole: 40000 Hz and more come back as they were.
    add("REFERENCE FREQUENCY:%d", "Reference frequency: %d\n", {i32(s.reference_frequency)});
    add("BASE FREQUENCY:%f\n", "Base frequency: %g\n", {real(s.base_frequency)});
    add("FREQUENCY FACTOR:%f\n", "Frequency factor: %g\n", {real(s.frequency_factor)});
    add("DECAY MODE:%d", "Decay mode: %d\n", {i16(s.decay_mode)});
    add("DECAY FACTOR:%f", "Decay factor: %g\n\n", {real(s.decay_factor)});
    color("BACKGROUND COLOR:%d,%d,%d", "Background color: %d,%d,%d\n", s.background_color);
    color("CLIPPING WARNING COLOR:%d,%d,%d", "Clipping warning color: %d,%d,%d\n",
          s.clipping_warning_color);
    color("GRAPH COLOR:%d,%d,%d", "Graph color: %d,%d,%d\n", s.graph_color);
    color("TICK MARK COLOR:%d,%d,%d", "Tick mark color: %d,%d,%d\n", s.tick_mark_color);
    color("AXIS LABEL COLOR:%d,%d,%d", "Axis label color: %d,%d,%d\n", s.axis_label_color);
    color("BORDER COLOR:%d,%d,%d", "Border color: %d,%d,%d\n", s.border_color);
    color("TEXT COLOR:%d,%d,%d", "Text color: %d,%d,%d\n", s.text_color);
    color("CURSOR UPPER COLOR:%d,%d,%d", "Cursor upper color: %d,%d,%d\n", s.cursor_upper_color);
    color("CURSOR LOWER COLOR:%d,%d,%d", "Cursor lower color: %d,%d,%d\n", s.cursor_lower_color);
    return i == key_count;
  }();
  (void)filled;
  return table;
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* skip_space(const char* p) {
  while (is_space(*p)) ++p;
  return p;
}

// An optional sign and decimal digits; a value beyond 32 bits saturates there,
// as a long of the PC's C library does. nullptr when there is no number.
const char* scan_integer(const char* p, int32_t* value) {
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!is_digit(*p)) return nullptr;
  int64_t magnitude = 0;
  for (; is_digit(*p); ++p)
    if (magnitude <= int64_t(INT32_MAX) + 1) magnitude = magnitude * 10 + (*p - '0');
  const int64_t v = negative ? -magnitude : magnitude;
  *value = int32_t(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
  return p;
}

// An optional sign, digits with an optional decimal point (at least one digit),
// and an optional exponent: E, an optional sign and digits. Nothing else is a
// number here: no "INF", no "NAN", no hexadecimal. A value beyond the range of
// a float is held at the largest one.
const char* scan_real(const char* p, float* value) {
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  for (; is_digit(*p); ++p) ++digits;
  if (*p == '.')
    for (++p; is_digit(*p); ++p) ++digits;
  if (digits == 0) return nullptr;
  if (*p == 'E' || *p == 'e') {
    const char* e = p + 1;
    if (*e == '+' || *e == '-') ++e;
    if (is_digit(*e)) {
      while (is_digit(*e)) ++e;
      p = e;
    }
  }
  char text[line_size];
  const size_t length = size_t(p - start);
  std::memcpy(text, start, length);
  text[length] = '\0';
  double v = std::strtod(text, nullptr);
  if (v > FLT_MAX) v = FLT_MAX;
  if (v < -FLT_MAX) v = -FLT_MAX;
  *value = float(v);
  return p;
}

void store(const target& t, int32_t integer) {
  if (t.kind == target::int32) *static_cast<int32_t*>(t.field) = integer;
  else *static_cast<int16_t*>(t.field) = int16_t(uint16_t(uint32_t(integer)));  // the low 16 bits
}

// Matches line against one pattern as the formatted-input rules do and stores
// each value converted before the pattern stops. Returns how many were stored.
int match(const char* line, const key_line& k) {
  const char* p = line;
  int converted = 0;
  for (const char* f = k.pattern; *f;) {
    if (is_space(*f)) {  // any run of white space, none included
      p = skip_space(p);
      ++f;
    } else if (*f == '%') {
      f += f[1] == 'l' ? 3 : 2;
      const target& t = k.fields[converted];
      p = skip_space(p);
      if (t.kind == target::real) {
        float v;
        p = scan_real(p, &v);
        if (!p) break;
        *static_cast<float*>(t.field) = v;
      } else {
        int32_t v;
        p = scan_integer(p, &v);
        if (!p) break;
        store(t, v);
      }
      ++converted;
    } else {
      if (*p != *f) break;
      ++p;
      ++f;
    }
  }
  return converted;
}

// The value of a field as printf takes it for the line's conversion.
int integer_field(const target& t) {
  return t.kind == target::int32 ? *static_cast<const int32_t*>(t.field)
                                 : *static_cast<const int16_t*>(t.field);
}

}  // namespace

void read_settings_line(const char* text) {
  char line[line_size];
  std::snprintf(line, sizeof line, "%s", text);
  for (char* c = line; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
  const key_line* table = key_lines();
  for (int k = 0; k < key_count; ++k)
    if (match(line, table[k]) > 0) return;  // a line carries one key at most
}

void read_settings_file() {
  dos::File* file = dos::open_read(core::settings_path);
  if (!file) return;
  // A line longer than 99 characters comes in pieces, each read as a line.
  char line[line_size];
  while (dos::read_line(file, line, sizeof line) && line[0] != '\0') read_settings_line(line);
  dos::close_read(file);
}

void write_settings(dos::File* file) {
  const key_line* table = key_lines();
  for (int k = 0; k < key_count; ++k) {
    const key_line& key = table[k];
    const target* f = key.fields;
    if (f[0].kind == target::real)
      dos::file_printf(file, key.line, double(*static_cast<const float*>(f[0].field)));
    else if (std::strstr(key.line, "%ld"))
      dos::file_printf(file, key.line, long(integer_field(f[0])));
    else if (key.count == 1)
      dos::file_printf(file, key.line, integer_field(f[0]));
    else
      dos::file_printf(file, key.line, integer_field(f[0]), integer_field(f[1]),
                       integer_field(f[2]));
  }
}

}  // namespace settings_file
