#include "ui/keyboard_commands.h"

#include "platform/dos.h"

namespace keyboard_commands {

int16_t handle_key() {
  int key = dos::getch();
  if (key == 0) key = 256 + dos::getch();
  // Only the keys that end the program act so far: Q, q, Esc, Ctrl-C.
  return (key == 'Q' || key == 'q' || key == 27 || key == 3) ? 0 : 1;
}

}  // namespace keyboard_commands
