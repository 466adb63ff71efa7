#pragma once
// One hit of the search: dump lines from the hit's first byte, with the hit's bytes on the first
// line in light cyan.
#include <cstdint>

#include "console/console.h"
#include "platform/services.h"

namespace memtools {

// The search shows five lines of every hit.
inline constexpr std::uint16_t hit_view_bytes = 80;

// Prints `count` bytes from segment:offset into the current console window, the first
// `hit_length` of them highlighted. A stretch that would cross the segment end is shown from the
// same linear address in a higher segment; one that ends past FFFF:FFFF is refused with
// "Address is beyond 0x10fff0" and one key.
void hit_view(console::Console& console, platform::Services& services, std::uint16_t segment,
              std::uint16_t offset, std::uint16_t count, std::uint16_t hit_length);

}  // namespace memtools
