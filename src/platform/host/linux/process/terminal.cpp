// SPDX-License-Identifier: MIT
#include "platform/host/process/terminal.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/host/base/bios_keys.h"

namespace host::terminal {
namespace {

termios saved{};
volatile sig_atomic_t have_saved = 0;

// The rest of an escape sequence arrives with its ESC; a lone ESC is the Esc key.
constexpr int escape_wait_ms = 30;

// Reads one byte, waiting up to timeout_ms for it (or wake_fd). 1: a byte;
// 0: none; -1: end of input.
int read_byte(unsigned char* byte, int timeout_ms, int wake_fd) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const nfds_t count = wake_fd >= 0 ? 2 : 1;
  for (;;) {
    const int ready = poll(fds, count, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) return 0;  // a signal: the caller looks at Ctrl-Break
      return -1;
    }
    if (ready == 0) return 0;
    if (count == 2 && (fds[1].revents & POLLIN)) return 0;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      const ssize_t n = read(STDIN_FILENO, byte, 1);
      if (n == 1) return 1;
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
      return -1;
    }
    return 0;
  }
}

// The final byte of a cursor or F1-F4 sequence to its key.
int key_of(char final_byte, int modifier) {
  using namespace bios::scan;
  // Modifier parameter of xterm's sequences: 3 Alt, 5 Ctrl.
  const bool ctrl = modifier == 5, alt = modifier == 3;
  switch (final_byte) {
    case 'A': return bios::extended(ctrl ? ctrl_up : alt ? alt_up : up);
    case 'B': return bios::extended(ctrl ? ctrl_down : alt ? alt_down : down);
    case 'C': return bios::extended(ctrl ? ctrl_right : alt ? alt_right : right);
    case 'D': return bios::extended(ctrl ? ctrl_left : alt ? alt_left : left);
    case 'H': return bios::extended(ctrl ? ctrl_home : alt ? alt_home : home);
    case 'F': return bios::extended(ctrl ? ctrl_end : alt ? alt_end : end);
    case 'P': return bios::extended(f1);
    case 'Q': return bios::extended(f1 + 1);
    case 'R': return bios::extended(f1 + 2);
    case 'S': return bios::extended(f1 + 3);
    default: return no_key;
  }
}

// The number of a "CSI n ~" sequence to its key.
int tilde_key(int number) {
  using namespace bios::scan;
  switch (number) {
    case 1: case 7: return bios::extended(home);
    case 2: return bios::extended(insert);
    case 3: return bios::extended(del);
    case 4: case 8: return bios::extended(end);
    case 5: return bios::extended(page_up);
    case 6: return bios::extended(page_down);
    case 11: case 12: case 13: case 14: return bios::extended(f1 + number - 11);
    case 15: return bios::extended(f1 + 4);
    case 17: case 18: case 19: case 20: case 21: return bios::extended(f1 + 5 + number - 17);
    case 23: return bios::extended(f11);
    case 24: return bios::extended(f12);
    default: return no_key;
  }
}

}  // namespace

void enter_raw() {
  if (have_saved) return;
  if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) != 0) return;
  saved = t;
  // No echo and no line editing; CR stays CR (Enter is 13) and signals stay on, so
  // that Ctrl-C is the Ctrl-Break. Output processing is kept for the console.
  t.c_lflag &= tcflag_t(~(ICANON | ECHO | ECHONL | IEXTEN));
  t.c_iflag &= tcflag_t(~(ICRNL | INLCR | IGNCR | IXON));
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0) return;
  have_saved = 1;
  // A library that ends the process itself (Xlib when the display goes away)
  // still passes through exit().
  static bool at_exit_registered = false;
  if (!at_exit_registered) at_exit_registered = std::atexit(restore) == 0;
}

void restore() {
  if (!have_saved) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  have_saved = 0;
}

bool raw() { return have_saved != 0; }

int decode_escape(const char* sequence, int length) {
  if (length < 2) return no_key;
  if (sequence[0] == 'O') return length == 2 ? key_of(sequence[1], 1) : no_key;
  if (sequence[0] != '[') return no_key;
  // CSI [number] [; modifier] final
  int number = 0, modifier = 1, i = 1;
  while (i < length && sequence[i] >= '0' && sequence[i] <= '9' && number < 1000)
    number = number * 10 + (sequence[i++] - '0');
  if (i < length && sequence[i] == ';') {
    ++i;
    modifier = 0;
    while (i < length && sequence[i] >= '0' && sequence[i] <= '9' && modifier < 1000)
      modifier = modifier * 10 + (sequence[i++] - '0');
  }
  if (i != length - 1) return no_key;
  const char final_byte = sequence[i];
  if (final_byte == '~') return modifier == 1 ? tilde_key(number) : no_key;
  return key_of(final_byte, modifier);
}

int read_key(int timeout_ms, int wake_fd) {
  unsigned char byte = 0;
  const int got = read_byte(&byte, timeout_ms, wake_fd);
  if (got < 0) return end_of_input;
  if (got == 0) return no_key;
  if (!have_saved) return byte;  // not a terminal: the byte as it stands

  if (byte == 0x7F) return bios::backspace;  // the terminal's Backspace sends DEL
  if (byte != bios::esc) return byte;
  char sequence[16];
  int length = 0;
  while (length < int(sizeof sequence)) {
    unsigned char next = 0;
    if (read_byte(&next, escape_wait_ms, -1) != 1) break;
    sequence[length++] = char(next);
    // After the introducer ('[' or 'O') the sequence ends with a byte 40h..7Eh.
    if (length >= 2 && next >= 0x40 && next <= 0x7E) break;
  }
  if (length == 0) return bios::esc;
  return decode_escape(sequence, length);
}

}  // namespace host::terminal
