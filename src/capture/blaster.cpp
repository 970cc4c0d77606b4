// SPDX-License-Identifier: MIT
#include "capture/blaster.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/api/dos.h"
#include "settings/settings.h"

namespace blaster {

namespace {

// The number of a D or I field: a long of the PC's C library, which is 32 bits
// and saturates there, of which the 16-bit setting keeps the low half.
int16_t decimal_field(const char* text) {
  long value = std::clamp<long>(std::strtol(text, nullptr, 10), INT32_MIN, INT32_MAX);
  return int16_t(uint16_t(uint32_t(value)));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int is_blaster_entry(const char* text) {
  static constexpr char name[] = "BLASTER";
  for (int i = 0; i < 7; ++i)
    if (text[i] != name[i]) return 0;  // also stops at a shorter text's end
  return 1;
}

uint16_t parse_hex(const char* text) {
  uint16_t result = 0;
  for (int digit; (digit = hex_digit(*text)) >= 0; ++text)
    result = uint16_t(result * 16 + digit);
  return result;
}

void read_blaster(char** environment) {
  if (environment == nullptr) return;
  const char* entry = nullptr;
  for (char** e = environment; *e != nullptr; ++e) {
    if (is_blaster_entry(*e)) {
      entry = *e;
      break;
    }
  }
  // The value starts after the name and the character that follows it. An entry
  // that is the bare name has no value: position 8 would lie past its end.
  if (entry == nullptr || entry[7] == '\0') return;

  core::Settings& s = core::settings;
  for (int i = 8; entry[i] != '\0'; ++i) {
    switch (entry[i]) {
      case 'A': s.sb_port = int16_t(parse_hex(entry + i + 1)); break;
      case 'D': s.sb_dma = decimal_field(entry + i + 1); break;
      case 'I': s.sb_irq = decimal_field(entry + i + 1); break;
      default: break;
    }
    // To the separator, or to the last character; the loop's step passes it, so
    // a letter counts only at the start of the value or after a space.
    while (entry[i] != ' ' && entry[i + 1] != '\0') ++i;
  }
}

void check_resources() {
  const core::Settings& s = core::settings;
  if (s.sb_dma > 3) {
    dos::console_printf("Only DMA channels 1-3 are supported.\n");
    dos::exit(1);
  }
  // The driver serves the master PIC's lines 0..7 only.
  if (s.sb_irq > 7 || s.sb_irq < 0) {
    dos::console_printf("Only IRQs up to 7 are supported.\n");
    dos::exit(1);
  }
}

}  // namespace blaster
