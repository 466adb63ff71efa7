#include "console/hex_entry.h"

#include <cctype>
#include <cstddef>

namespace console {

namespace {
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::uint16_t parse_hex(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // "0x" counts as a prefix only with a digit behind it; "0xg" reads as the number 0.
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      digit_value(text[i + 2]) >= 0)
    i += 2;
  // Unsigned arithmetic wraps as the conversion's result would, and the low 16 bits are the
  // same whatever the width.
  std::uint32_t value = 0;
  for (; i < text.size() && digit_value(text[i]) >= 0; ++i)
    value = value * 16 + static_cast<std::uint32_t>(digit_value(text[i]));
  if (negative) value = 0u - value;
  return static_cast<std::uint16_t>(value);
}

}  // namespace console
