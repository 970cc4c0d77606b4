// SPDX-License-Identifier: MIT
#include "platform/host/session/key_script.h"

#include <cassert>

#include "platform/host/base/bios_keys.h"
#include "platform/host/base/printable.h"

namespace host::key_script {
namespace {

// A key's name in a script and its code as in bios_keys.h. Both directions use the rows:
// parse_key_name() from name to code and name_of() back.
struct named_key {
  const char* name;
  int key;
};

// Names match exactly, including case. Space and At need names because a blank ends a word and a
// lone @ is refused as a block count without its number. F11 and F12 have rows because the range
// computed from F1 stops at F10.
constexpr named_key named_keys[] = {
    {"Space", ' '},
    {"Enter", bios::enter},
    {"Esc", bios::esc},
    {"Backspace", bios::backspace},
    {"Tab", bios::tab},
    {"At", '@'},
    {"Left", bios::extended(bios::scan::left)},
    {"Right", bios::extended(bios::scan::right)},
    {"Up", bios::extended(bios::scan::up)},
    {"Down", bios::extended(bios::scan::down)},
    {"Home", bios::extended(bios::scan::home)},
    {"End", bios::extended(bios::scan::end)},
    {"Ctrl-Left", bios::extended(bios::scan::ctrl_left)},
    {"Ctrl-Right", bios::extended(bios::scan::ctrl_right)},
    {"Ctrl-Up", bios::extended(bios::scan::ctrl_up)},
    {"Ctrl-Down", bios::extended(bios::scan::ctrl_down)},
    {"Alt-Left", bios::extended(bios::scan::alt_left)},
    {"Alt-Right", bios::extended(bios::scan::alt_right)},
    {"Alt-Up", bios::extended(bios::scan::alt_up)},
    {"Alt-Down", bios::extended(bios::scan::alt_down)},
    {"F11", bios::extended(bios::scan::f11)},
    {"F12", bios::extended(bios::scan::f12)},
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Bytes from 80h up fail whether char is signed (negative, so below the blank) or unsigned (above
// 7Eh).
bool is_printable(char c) { return c > ' ' && c < 0x7F; }

// A decimal count of at most 32 bits; false for anything else.
bool parse_count(const std::string& digits, uint32_t* value) {
  // Ten digits are enough for 4294967295, and even 9999999999 fits the 64-bit sum, so the range
  // check below sees the true value.
  if (digits.empty() || digits.size() > 10) return false;
  uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > UINT32_MAX) return false;
  *value = uint32_t(v);
  return true;
}

// F1..F10 and Ctrl-A..Ctrl-Z, which the table leaves out.
bool parse_key_name(const std::string& word, int* key) {
  for (const named_key& k : named_keys)
    if (word == k.name) {
      *key = k.key;
      return true;
    }
  if (word.size() == 6 && word.compare(0, 5, "Ctrl-") == 0 && word[5] >= 'A' && word[5] <= 'Z') {
    *key = bios::ctrl_letter(word[5]);
    return true;
  }
  uint32_t n = 0;
  // Refusing a leading 0 leaves each key one spelling: F1 but not F01. F3 becomes the scan code
  // two after F1's.
  if (word.size() >= 2 && word[0] == 'F' && word[1] != '0' && parse_count(word.substr(1), &n) &&
      n >= 1 && n <= 10) {
    *key = bios::extended(bios::scan::f1 + int(n) - 1);
    return true;
  }
  return false;
}

// One token; text tokens add one key per character.
bool parse_word(const std::string& word, std::vector<token>* tokens, std::string* error) {
  // The word must not be empty, which parse() ensures. Single characters come first, so a lone
  // quote is the key itself and the text branch below sees at least two characters.
  if (word.size() == 1) {
    if (word[0] == '@' || !is_printable(word[0])) {
      *error = word[0] == '@' ? "'@' needs a block count (@N); the key @ is At"
                              : "not a printable character";
      return false;
    }
    tokens->push_back({token::key, uint32_t(uint8_t(word[0]))});
    return true;
  }
  // Words are split at blanks before they get here, so text cannot contain a space: "a b" arrives
  // as "a and fails for its missing closing quote. Quotes between the first and the last are
  // ordinary keys.
  if (word[0] == '"') {
    if (word.size() < 3 || word.back() != '"') {
      *error = word.size() == 2 ? "empty text" : "text without its closing quote";
      return false;
    }
    for (size_t i = 1; i + 1 < word.size(); ++i) {
      if (!is_printable(word[i])) {
        *error = "text with a character that is not printable";
        return false;
      }
      tokens->push_back({token::key, uint32_t(uint8_t(word[i]))});
    }
    return true;
  }
  uint32_t n = 0;
  if (word[0] == '@') {
    if (!parse_count(word.substr(1), &n)) {
      *error = "a block count is a decimal number below 2^32";
      return false;
    }
    tokens->push_back({token::blocks, n});
    return true;
  }
  if (word.compare(0, 5, "wait:") == 0) {
    if (!parse_count(word.substr(5), &n)) {
      *error = "a wait is a decimal number of milliseconds below 2^32";
      return false;
    }
    tokens->push_back({token::wait_ms, n});
    return true;
  }
  if (word == "Break") {
    tokens->push_back({token::ctrl_break, 0});
    return true;
  }
  int key = 0;
  if (parse_key_name(word, &key)) {
    tokens->push_back({token::key, uint32_t(key)});
    return true;
  }
  *error = "unknown key";
  return false;
}

// ---- Playback ---------------------------------------------------------------------
std::vector<token> script;
size_t position = 0;
// Tells an installed script without tokens, or one played to its end, from no script at all.
bool have_script = false;
uint64_t blocks_base = 0;  // when the token at `position` became the next one
uint64_t ms_base = 0;

// Restarts both bases, so each delay counts from the moment the token before it was done: `@2
// wait:500 q` holds q for two blocks and then for another 500 ms.
void advance(uint64_t blocks_now, uint64_t now_ms) {
  ++position;
  blocks_base = blocks_now;
  ms_base = now_ms;
}

}  // namespace

// Gives a word that parse() turns back into the same key, or "" when there is none; key_record
// then writes a substitute. The table is searched first, so a code that is also a Ctrl letter gets
// its own name: 13 is Enter, not Ctrl-M.
std::string name_of(int key) {
  for (const named_key& k : named_keys)
    if (key == k.key) return k.name;
  if (key > ' ' && key < 0x7F) return std::string(1, char(key));
  if (key >= bios::ctrl_letter('A') && key <= bios::ctrl_letter('Z'))
    return std::string("Ctrl-") + char('A' + key - bios::ctrl_letter('A'));
  const int f1 = bios::extended(bios::scan::f1);
  if (key >= f1 && key < f1 + 10) return "F" + std::to_string(key - f1 + 1);
  return "";
}

// Tokens gather in a local vector, so *out stays untouched when a word is refused. `q @2 "ab"`
// gives four: key q, blocks 2, key a, key b. Empty or blank text succeeds with none.
bool parse(const std::string& text, std::vector<token>* out, std::string* error) {
  std::vector<token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    if (is_blank(text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && !is_blank(text[end])) ++end;
    const std::string word = text.substr(i, end - i);
    std::string why;
    if (!parse_word(word, &tokens, &why)) {
      *error = "\"" + printable(word) + "\": " + why;
      return false;
    }
    i = end;
  }
  *out = std::move(tokens);
  return true;
}

void install(const std::vector<token>& tokens, uint64_t blocks_now, uint64_t now_ms) {
  script = tokens;
  position = 0;
  have_script = true;
  blocks_base = blocks_now;
  ms_base = now_ms;
}

bool installed() { return have_script; }

// Steps over delays that have run out and returns the first thing that has not. A key stays at
// `position` until take(), so repeated calls offer the same one; a Break is passed as it is
// offered and so comes once.
offer next(bool reading, uint64_t blocks_now, uint64_t now_ms) {
  while (position < script.size()) {
    const token& t = script[position];
    switch (t.kind) {
      case token::key:
        return {offered::key, int(t.value), 0};
      case token::blocks:
        // A key read ends a block pause at once, but not a wait. With base 10, @3 holds a key test
        // at block 12 and lets it go on at 13.
        if (!reading && blocks_now - blocks_base < t.value) return {offered::hold, 0, 0};
        advance(blocks_now, now_ms);
        break;
      case token::wait_ms:
        // The hold carries the time at which it ends: wait:500 begun at 1000 ms gives 1500.
        if (now_ms - ms_base < t.value) return {offered::hold, 0, ms_base + t.value};
        advance(blocks_now, now_ms);
        break;
      case token::ctrl_break:
        advance(blocks_now, now_ms);
        return {offered::ctrl_break, 0, 0};
    }
  }
  return {offered::used_up, 0, 0};
}

void take(uint64_t blocks_now, uint64_t now_ms) {
  // Call this only after next() has offered a key; with NDEBUG defined nothing here checks it.
  assert(position < script.size() && script[position].kind == token::key);
  advance(blocks_now, now_ms);
}

void reset() {
  script.clear();
  position = 0;
  have_script = false;
  blocks_base = ms_base = 0;
}

}  // namespace host::key_script
