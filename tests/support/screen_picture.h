#pragma once
// The text page as two pictures a test can write by hand: the characters (code page 437 shown
// as Unicode, so frames read as frames) and the attributes, one letter a cell:
//   ' ' 00h black   '.' 07h grey   's' 08h shadow   'b' 09h light blue   'c' 0Bh light cyan
//   'w' 0Fh white   'H' 3Fh white on cyan (the bar)   '?' any other
// In expected pictures laid over a page, '~' keeps the cell below.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/cp437.h"
#include "platform/memory.h"

namespace test_support {

inline char attribute_letter(std::uint8_t attribute) {
  switch (attribute) {
    case 0x00: return ' ';
    case 0x07: return '.';
    case 0x08: return 's';
    case 0x09: return 'b';
    case 0x0B: return 'c';
    case 0x0F: return 'w';
    case 0x3F: return 'H';
    default: return '?';
  }
}

// Rows top..bottom, columns left..right of the page, one line each, each ending in '\n'.
inline std::string text_picture(const platform::Memory& memory, int left = 0, int top = 0,
                                int right = 79, int bottom = 24) {
  std::string out;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      const auto c = memory.read8(0xB800, static_cast<std::uint16_t>((row * 80 + column) * 2));
      frontend::append_utf8(out, frontend::cp437_to_unicode(c));
    }
    out += '\n';
  }
  return out;
}

inline std::string attribute_picture(const platform::Memory& memory, int left = 0, int top = 0,
                                     int right = 79, int bottom = 24) {
  std::string out;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column)
      out += attribute_letter(
          memory.read8(0xB800, static_cast<std::uint16_t>((row * 80 + column) * 2 + 1)));
    out += '\n';
  }
  return out;
}

// Joins hand-written lines into a picture.
inline std::string picture(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (const auto line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

// A picture of a whole page, every cell `background`.
inline std::string blank_page(char background) {
  std::string out;
  for (int row = 0; row < 25; ++row) out += std::string(80, background) + '\n';
  return out;
}

// `page` (a whole-page picture) with `lines` laid over it from cell (left, top): the expected
// picture of a screen on which only that rectangle changed. A '~' in a line keeps the cell below.
inline std::string overlay(const std::string& page, int left, int top,
                           const std::vector<std::string_view>& lines) {
  auto decode = [](std::string_view text) {
    std::u32string cells;
    for (std::size_t i = 0; i < text.size();) {
      const auto lead = static_cast<unsigned char>(text[i]);
      const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
      char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
      for (int k = 1; k <= extra; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
      i += static_cast<std::size_t>(extra) + 1;
      cells += cp;
    }
    return cells;
  };
  std::vector<std::u32string> rows;
  for (std::size_t start = 0; start < page.size();) {
    const std::size_t end = page.find('\n', start);
    rows.push_back(decode(std::string_view(page).substr(start, end - start)));
    start = end + 1;
  }
  int row = top;
  for (const auto line : lines) {
    int column = left;
    for (const char32_t cp : decode(line)) {
      if (cp != U'~') rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)) = cp;
      ++column;
    }
    ++row;
  }
  std::string out;
  for (const auto& cells : rows) {
    for (const char32_t cp : cells) frontend::append_utf8(out, cp);
    out += '\n';
  }
  return out;
}

// A whole page of `background` with `lines` laid over it from cell (left, top).
inline std::string page_with(char background, int left, int top,
                             const std::vector<std::string_view>& lines) {
  return overlay(blank_page(background), left, top, lines);
}

}  // namespace test_support
