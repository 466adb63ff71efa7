/*
 * Translates each byte written to the batch console into the UTF-8 of its code page 437 glyph,
 * through a table built on first use, then sends the result to standard output.
 */
#include "cli/batch_output.h"

#include <array>
#include <cstdio>
#include <string>

#include "frontend/cp437.h"

namespace cli {

namespace {

// The UTF-8 form of each byte's glyph, made once; the line feed stays a line feed.
struct Utf8Glyph {
  // Four bytes hold the longest UTF-8 sequence; there is no terminator, so the size must go with
  // them.
  std::array<char, 4> bytes{};
  std::size_t size = 0;
};

const std::array<Utf8Glyph, 256>& glyphs() {
  static const std::array<Utf8Glyph, 256> table = [] {
    std::array<Utf8Glyph, 256> t{};
    for (std::size_t b = 0; b < t.size(); ++b) {
      std::string utf8;
      if (b == '\n')
        utf8.push_back('\n');
      else
        frontend::append_utf8(utf8, frontend::cp437_to_unicode(static_cast<std::uint8_t>(b)));
      t[b].size = utf8.copy(t[b].bytes.data(), t[b].bytes.size());
    }
    return t;
  }();
  return table;
}

}  // namespace

console::StreamConsole standard_output_console() {
  return console::StreamConsole([utf8 = std::string()](std::string_view bytes) mutable {
    const auto& table = glyphs();
    utf8.clear();
    for (const char c : bytes) {
      // The cast keeps bytes from 80h up from becoming negative indexes where char is signed.
      const Utf8Glyph& glyph = table[static_cast<std::uint8_t>(c)];
      utf8.append(glyph.bytes.data(), glyph.size);
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  });
}

}  // namespace cli
