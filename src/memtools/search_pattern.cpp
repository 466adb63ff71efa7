#include "memtools/search_pattern.h"

#include <string>

#include "console/hex_number.h"

namespace memtools {

namespace {

constexpr char quote = '\'';
constexpr char comma = ',';

class PatternBuilder {
 public:
  void append(std::uint8_t byte) {
    if (pattern_.length < SearchPattern::max_bytes)
      pattern_.bytes[pattern_.length++] = byte;
    else
      pattern_.too_long = true;
  }
  const SearchPattern& pattern() const { return pattern_; }

 private:
  SearchPattern pattern_{};
};

}  // namespace

SearchPattern read_pattern(std::string_view typed) {
  // A lone character reads as the low digit of a byte, so "A" finds 0Ah rather than nothing.
  std::string padded;
  if (typed.size() == 1) padded = std::string("0") + typed[0];
  const std::string_view text = typed.size() == 1 ? std::string_view(padded) : typed;

  PatternBuilder builder;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == quote) {
      const std::size_t first = at + 1;
      const std::size_t closing = text.find(quote, first);
      const std::size_t end = closing == std::string_view::npos ? text.size() : closing;
      for (std::size_t i = first; i < end; ++i) builder.append(static_cast<std::uint8_t>(text[i]));
      if (closing == std::string_view::npos) break;
      // The closing quote, then one character as the separator, whatever it is.
      at = closing + 2;
      continue;
    }
    const bool two_characters = at + 2 == text.size() || (at + 2 < text.size() && text[at + 2] == comma);
    const console::HexNumber byte = console::read_hex(text.substr(0, at + 2), at);
    if (!two_characters || byte.digits != 2) break;
    builder.append(static_cast<std::uint8_t>(byte.value));
    at += 3;  // the two digits and the comma
  }
  return builder.pattern();
}

}  // namespace memtools
