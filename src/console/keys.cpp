#include "console/keys.h"

namespace console {

std::uint16_t wait_keystroke(resident::Services& services) { return services.bios_read_key(); }

int read_key(resident::Services& services) {
  const std::uint16_t keystroke = wait_keystroke(services);
  const int ascii = keystroke & 0xFF;
  return ascii != 0 ? ascii : keystroke >> 8;
}

}  // namespace console
