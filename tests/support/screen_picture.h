#pragma once
// The text page as two pictures a test can write by hand: the characters (code page 437 shown
// as Unicode, so frames read as frames) and the attributes, one letter a cell:
//   ' ' 00h black   '.' 07h grey   's' 08h shadow   'b' 09h light blue   'c' 0Bh light cyan
//   'w' 0Fh white   'H' 3Fh white on cyan (the bar)   '?' any other
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/cp437.h"
#include "machine/memory.h"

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
inline std::string text_picture(const machine::Memory& memory, int left = 0, int top = 0,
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

inline std::string attribute_picture(const machine::Memory& memory, int left = 0, int top = 0,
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

// A whole page of `background` with `lines` laid over it from cell (left, top): the expected
// picture of a screen on which only that rectangle changed.
inline std::string page_with(char background, int left, int top,
                             std::initializer_list<std::string_view> lines) {
  std::vector<std::u32string> page(25, std::u32string(80, static_cast<char32_t>(background)));
  int row = top;
  for (const auto line : lines) {
    // Decode the hand-written UTF-8 line to one code point a cell.
    int column = left;
    for (std::size_t i = 0; i < line.size(); ++column) {
      const auto lead = static_cast<unsigned char>(line[i]);
      const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
      char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
      for (int k = 1; k <= extra; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(line[i + static_cast<std::size_t>(k)]) & 0x3F);
      i += static_cast<std::size_t>(extra) + 1;
      page.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)) = cp;
    }
    ++row;
  }
  std::string out;
  for (const auto& cells : page) {
    for (const char32_t cp : cells) frontend::append_utf8(out, cp);
    out += '\n';
  }
  return out;
}

}  // namespace test_support
