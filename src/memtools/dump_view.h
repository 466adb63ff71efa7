#pragma once
// The hex dump view: a stretch of the inspected memory as lines of 16 bytes in hexadecimal and as
// characters, a page of 16 lines at a time.
#include <cstdint>

#include "console/console.h"
#include "platform/services.h"

namespace memtools {

// Prints into the current console window in the current attribute and waits for a key after
// every sixteenth line; Esc there ends the view. A stretch that ends past FFFF:FFFF is refused
// with "Address is beyond 0x10fff0" and one key.
void dump_view(console::Console& console, platform::Services& services, std::uint16_t segment,
               std::uint16_t offset, std::uint16_t length);

}  // namespace memtools
