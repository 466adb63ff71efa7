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
  // The most the 47-character field can describe: an unclosed quote and 46 characters.
  static constexpr std::size_t max_bytes = 46;

  std::array<std::uint8_t, max_bytes> bytes{};
  std::uint8_t length = 0;
  // The text describes more than max_bytes (only a command line can); the pattern is not usable,
  // since searching for its start would report places that hold only the start.
  bool too_long = false;

  std::span<const std::uint8_t> view() const { return {bytes.data(), length}; }
  // Neither empty (which would match every byte) nor cut short.
  bool usable() const { return length != 0 && !too_long; }
};

// How a pattern is written, for the message that refuses one that gives no bytes.
inline constexpr std::string_view pattern_syntax =
    "hex bytes and 'quoted text' with commas between them, as in 41,42,'abc',0D";

// Reads the pattern; text that yields no bytes gives the empty pattern, which the callers refuse.
//  - One character alone is read with a "0" in front: "A" is the byte 0Ah.
//  - 'text' appends its characters as they are; an unclosed quote takes the rest of the text;
//    the one character after a closing quote is skipped, whatever it is. '' appends nothing, and
//    neither does a quote at the very end.
//  - Any other item must be two hexadecimal digits followed by a comma or the end; anything else
//    ends the reading, and the bytes read so far are the pattern.
//  - More than max_bytes bytes set too_long.
SearchPattern read_pattern(std::string_view text);

}  // namespace memtools
