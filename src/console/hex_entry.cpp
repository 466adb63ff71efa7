#include "console/hex_entry.h"

#include <cctype>
#include <cstddef>

#include "console/hex_number.h"

namespace console {

std::uint16_t parse_hex(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // "0x" counts as a prefix only with a digit behind it; "0xg" reads as the number 0.
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      hex_digit(text[i + 2]) >= 0)
    i += 2;
  // Unsigned arithmetic wraps as the conversion's result would, and the low 16 bits are the
  // same whatever the width.
  std::uint32_t value = read_hex(text, i).value;
  if (negative) value = 0u - value;
  return static_cast<std::uint16_t>(value);
}

}  // namespace console
