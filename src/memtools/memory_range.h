#pragma once
// The two rules every view applies to the stretch it is asked to show: nothing past the last
// byte of real-mode memory, and a stretch that would run over the end of its segment is shown
// from the same linear address in a higher segment instead of wrapping to offset 0000h.
#include <cstdint>
#include <string_view>

#include "platform/memory.h"

namespace memtools {

// FFFF:FFFF, the highest byte a segment:offset pair can reach.
inline constexpr std::uint32_t last_linear_address = 0x10FFEF;
inline constexpr std::string_view beyond_memory_message = "Address is beyond 0x10fff0";

// The end of the stretch, one past its last byte, computed in full width and compared with the
// last address: a stretch may end exactly at FFFF:FFFF, not one byte later.
constexpr bool beyond_memory(std::uint16_t segment, std::uint16_t offset, std::uint32_t length) {
  return std::uint32_t{segment} * 16u + offset + length > last_linear_address;
}

// Where a view starts showing segment:offset for `length` bytes: the address itself, or, when
// offset + length passes FFFFh, its normalised form in a higher segment. Callers check
// beyond_memory first, which keeps the new segment within 16 bits.
constexpr platform::FarAddress unwrapped_start(std::uint16_t segment, std::uint16_t offset,
                                              std::uint32_t length) {
  if (std::uint32_t{offset} + length <= 0xFFFF) return {segment, offset};
  return {static_cast<std::uint16_t>(segment + offset / 16), static_cast<std::uint16_t>(offset % 16)};
}

}  // namespace memtools
