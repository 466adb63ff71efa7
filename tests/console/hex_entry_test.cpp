#include "console/hex_entry.h"

#include <gtest/gtest.h>

namespace {

struct HexCase {
  const char* text;
  std::uint16_t value;
};

class ParseHex : public ::testing::TestWithParam<HexCase> {};

TEST_P(ParseHex, ReadsTheLeadingHexNumberLow16Bits) {
  EXPECT_EQ(console::parse_hex(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseHex,
                         ::testing::Values(HexCase{"", 0}, HexCase{"1c", 0x1C}, HexCase{"1C", 0x1C},
                                           HexCase{"08", 8}, HexCase{"b800", 0xB800},
                                           HexCase{"12G", 0x12}, HexCase{"G1", 0},
                                           HexCase{"-1", 0xFFFF}, HexCase{"-8", 0xFFF8},
                                           HexCase{"+7f", 0x7F}, HexCase{"0x1F", 0x1F},
                                           HexCase{"0X1f", 0x1F}, HexCase{"  42", 0x42},
                                           HexCase{"0x", 0}, HexCase{"0xg", 0},
                                           HexCase{"1\x1b" "2", 1}, HexCase{"12345", 0x2345},
                                           HexCase{"--1", 0}, HexCase{" -0x10", 0xFFF0}));

}  // namespace
