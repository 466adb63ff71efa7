// Code page 437 as Unicode and the UTF-8 it is written in.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "frontend/cp437.h"

using frontend::append_utf8;
using frontend::cp437_to_unicode;

// Checks the table from screen bytes to code points at chosen places, then as a whole, and last
// the UTF-8 written for a code point.
TEST(Cp437, GlyphsOfTheScreen) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x0D, U'\u266A'},
      {0x1A, U'\u2192'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},
      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'},
      {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xDB, U'\u2588'},
      {0xE1, U'\u00DF'}, {0xE3, U'\u03C0'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_to_unicode(c.byte), c.glyph) << "byte " << int{c.byte};
  }
}

TEST(Cp437, EveryByteHasItsOwnGlyphButTheTwoBlanks) {
  std::set<char32_t> glyphs;
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(byte));
    EXPECT_GE(glyph, U' ') << "byte " << byte << " must not reach a terminal as a control character";
    glyphs.insert(glyph);
  }
  EXPECT_EQ(glyphs.size(), 255u);  // 00h and 20h are both a blank
}

TEST(Cp437, Utf8Encoding) {
  struct Case {
    char32_t code_point;
    std::string bytes;
  };
  // One case for each UTF-8 length, 1 to 4 bytes. E9h is 11 101001 in binary, which gives C3h and
  // A9h.
  const Case cases[] = {
      {U'A', "A"},
      {U'\u00E9', "\xC3\xA9"},
      {U'\u2502', "\xE2\x94\x82"},
      {U'\U0001F600', "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    // The leading x shows that append_utf8 adds to the string and keeps what was there.
    std::string out = "x";
    append_utf8(out, c.code_point);
    EXPECT_EQ(out, "x" + c.bytes);
  }
}
