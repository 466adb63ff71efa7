/*
 * Checks the two ways hex text becomes a number. parse_hex is the lenient one: it accepts leading
 * blanks, a sign and a 0x prefix, and returns 16 bits. read_hex takes bare digits from a given
 * position and also reports how many it took, where it stopped and whether the value fits 32 bits.
 */
#include "console/hex_entry.h"

#include <gtest/gtest.h>

#include "console/hex_number.h"

namespace {

struct HexCase {
  const char* text;
  std::uint16_t value;
};

class ParseHex : public ::testing::TestWithParam<HexCase> {};

// Bad text is not reported as an error; with no leading number the result is 0, the same as for a
// typed "0".
TEST_P(ParseHex, ReadsTheLeadingHexNumberLow16Bits) {
  EXPECT_EQ(console::parse_hex(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// A longer number keeps its low 16 bits, so "12345" gives 2345h, and a minus sign negates modulo
// 10000h, so " -0x10" gives FFF0h. The literal with \x1b is split in two because a hex escape
// would otherwise swallow the 2 that follows.
INSTANTIATE_TEST_SUITE_P(Texts, ParseHex,
                         ::testing::Values(HexCase{"", 0}, HexCase{"1c", 0x1C}, HexCase{"1C", 0x1C},
                                           HexCase{"08", 8}, HexCase{"b800", 0xB800},
                                           HexCase{"12G", 0x12}, HexCase{"G1", 0},
                                           HexCase{"-1", 0xFFFF}, HexCase{"-8", 0xFFF8},
                                           HexCase{"+7f", 0x7F}, HexCase{"0x1F", 0x1F},
                                           HexCase{"0X1f", 0x1F}, HexCase{"  42", 0x42},
                                           HexCase{"0x", 0}, HexCase{"0xg", 0},
                                           HexCase{"1\x1b" "2", 1}, HexCase{"12345", 0x2345},
                                           HexCase{"--1", 0}, HexCase{" -0x10", 0xFFF0},
                                           HexCase{"\t7", 7}, HexCase{"1 2", 1}));

// The digit reader under every number: both cases, a blank ends the number as any other
// character does, nothing is skipped, and a number past 32 bits is flagged.
TEST(ReadHex, DigitsUpToTheFirstOtherCharacter) {
  // The end is an index into the whole text, not a count from the start position: reading "jmp
  // 0100" from 8 takes 4 digits and ends at 12. Whether a number fits depends on its value, not
  // its length: sixteen digits with eight leading zeros fit, while 123456789h does not and keeps
  // its low 32 bits, 23456789h.
  const struct {
    const char* text;
    std::size_t from;
    std::uint32_t value;
    std::size_t digits;
    std::size_t end;
    bool fits;
  } cases[] = {
      {"", 0, 0, 0, 0, true},
      {"aBcD", 0, 0xABCD, 4, 4, true},
      {"12 34", 0, 0x12, 2, 2, true},
      {" 12", 0, 0, 0, 0, true},
      {"12:34", 3, 0x34, 2, 5, true},
      {"mov ax,1", 0, 0, 0, 0, true},
      {"jmp     0100", 8, 0x100, 4, 12, true},
      {"12", 5, 0, 0, 5, true},  // from past the end: nothing taken
      {"FFFFFFFF", 0, 0xFFFFFFFF, 8, 8, true},
      {"00000000FFFFFFFF", 0, 0xFFFFFFFF, 16, 16, true},
      {"123456789", 0, 0x23456789, 9, 9, false},
  };
  for (const auto& c : cases) {
    const console::HexNumber n = console::read_hex(c.text, c.from);
    EXPECT_EQ(n.value, c.value) << c.text;
    EXPECT_EQ(n.digits, c.digits) << c.text;
    EXPECT_EQ(n.end, c.end) << c.text;
    EXPECT_EQ(n.fits, c.fits) << c.text;
  }
}

}  // namespace
