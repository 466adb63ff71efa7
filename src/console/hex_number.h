#pragma once
// The one reader of hexadecimal digits, for numbers typed in the tool, written on the command line
// and read back from the disassembler's text. Digits are 0-9 and a-f in either case; a blank ends
// the number like any other character that is not a digit, and nothing is skipped before it:
// whoever allows blanks or a sign in front takes them off first.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console {

constexpr int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct HexNumber {
  std::uint32_t value = 0;  // the low 32 bits; 0 when there is no digit
  std::size_t digits = 0;
  std::size_t end = 0;  // the index of the first character not taken
  bool fits = true;     // false when the number needs more than 32 bits
};

// The digits of `text` from index `from` on, up to its end or the first character that is not one.
constexpr HexNumber read_hex(std::string_view text, std::size_t from = 0) {
  HexNumber n;
  n.end = from;
  for (; n.end < text.size(); ++n.end) {
    const int digit = hex_digit(text[n.end]);
    if (digit < 0) break;
    if (n.value > 0x0FFFFFFFu) n.fits = false;
    n.value = n.value << 4 | static_cast<std::uint32_t>(digit);
    ++n.digits;
  }
  return n;
}

}  // namespace console
