#include "memtools/search_scan.h"

namespace memtools {

std::optional<std::uint16_t> next_hit(const platform::Memory& memory, SearchScan& scan,
                                      std::span<const std::uint8_t> pattern) {
  while (scan.position < scan.length) {
    // The first candidate is the entered offset itself, so a pattern that starts right there is
    // found.
    const auto candidate = static_cast<std::uint16_t>(scan.offset + scan.position);
    ++scan.position;
    bool hit = true;
    for (std::size_t j = 0; j < pattern.size() && hit; ++j)
      hit = memory.read8(scan.segment, static_cast<std::uint16_t>(candidate + j)) == pattern[j];
    if (hit) return candidate;
  }
  return std::nullopt;
}

}  // namespace memtools
