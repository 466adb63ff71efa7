#pragma once
// How every number the user types is read: hexadecimal, in the manner of a text-to-long
// conversion with base 16. Leading blanks, one sign, an optional 0x prefix, then digits up to the
// first other character; no digits gives 0. Only the low 16 bits count (-1 is FFFFh).
#include <cstdint>
#include <string_view>

namespace console {

std::uint16_t parse_hex(std::string_view text);

}  // namespace console
