#pragma once
// The scan of the string search: candidates one byte apart in rising order, from the entered
// offset itself, each compared with the pattern byte by byte.
#include <cstdint>
#include <optional>
#include <span>

#include "platform/memory.h"

namespace memtools {

struct SearchScan {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;  // the first candidate
  std::uint32_t length = 0;  // candidates to try: at most 10000h, every offset of the segment once
  std::uint32_t position = 0;  // candidates tried so far
};

// Tries candidates from the next untried one until one matches or all are tried, and returns the
// offset of the match. Bytes are read at segment:(o modulo 10000h), so a comparison wraps to
// offset 0000h of the same segment. The empty pattern matches every candidate.
std::optional<std::uint16_t> next_hit(const platform::Memory& memory, SearchScan& scan,
                                      std::span<const std::uint8_t> pattern);

// After a hit at `hit`, whether the next candidate would reach past the end of the segment; the
// search stops there.
constexpr bool hit_ends_search(std::uint16_t hit, std::size_t pattern_length) {
  return std::uint32_t{hit} + pattern_length > 0xFFFF;
}

}  // namespace memtools
