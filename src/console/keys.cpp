/*
 * Reduces a BIOS keystroke to one code: 4800h (Up) gives 72, 1C0Dh (Enter) gives 13.
 */
#include "console/keys.h"

namespace console {

std::uint16_t wait_keystroke(platform::Services& services) { return services.bios_read_key(); }

int key_code(std::uint16_t keystroke) {
  const int ascii = keystroke & 0xFF;
  return ascii != 0 ? ascii : keystroke >> 8;
}

int read_key(platform::Services& services) { return key_code(wait_keystroke(services)); }

}  // namespace console
