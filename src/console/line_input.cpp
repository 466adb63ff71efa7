#include "console/line_input.h"

#include <algorithm>

#include "console/keys.h"

namespace console {

void input_line(Console& console, platform::Services& services, LineBuffer& buffer) {
  const int capacity = std::min(buffer.capacity(), LineBuffer::max_capacity);
  int count = 0;
  std::size_t position = 2;
  for (;;) {
    const auto ascii = static_cast<std::uint8_t>(wait_keystroke(services) & 0xFF);
    if (ascii == key::enter) break;
    if (ascii == 0 || ascii == key::tab) continue;  // extended keys and Tab are no characters
    if (ascii == key::backspace) {
      if (count > 0) {
        // The console's backspace only moves left; the blank erases the character on screen.
        console.console_printf("%c%c%c", key::backspace, ' ', key::backspace);
        --count;
        --position;
      }
      continue;
    }
    // Everything else, Esc and control characters included, is text; the console acts on the
    // codes it knows (7 bell, 10 down) when echoing them.
    if (count < capacity - 1) {
      console.console_printf("%c", ascii);
      buffer.bytes[position++] = ascii;
      ++count;
    }
  }
  buffer.bytes[1] = static_cast<std::uint8_t>(count);
  buffer.bytes[position] = 0;
}

}  // namespace console
