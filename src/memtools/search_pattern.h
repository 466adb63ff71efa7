#pragma once
// The byte pattern of the string search, read from the text the user typed: two-digit hexadecimal
// bytes and quoted characters, one item after the other, normally separated by commas.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace memtools {

struct SearchPattern {
  // The pattern fits the first line of a hit, so the line's last byte is never highlighted.
  static constexpr std::size_t max_bytes = 15;

  std::array<std::uint8_t, max_bytes> bytes{};
  std::uint8_t length = 0;

  std::span<const std::uint8_t> view() const { return {bytes.data(), length}; }
};

// Reads the pattern; text that yields no bytes gives the empty pattern, and nothing is refused.
//  - One character alone is read with a "0" in front: "A" is the byte 0Ah.
//  - 'text' appends its characters as they are; an unclosed quote takes the rest of the text;
//    the one character after a closing quote is skipped, whatever it is. '' appends nothing, and
//    neither does a quote at the very end.
//  - Any other item must be two hexadecimal digits followed by a comma or the end; anything else
//    ends the reading, and the bytes read so far are the pattern.
//  - Bytes past the fifteenth are dropped: the pattern is the first fifteen.
SearchPattern read_pattern(std::string_view text);

}  // namespace memtools
