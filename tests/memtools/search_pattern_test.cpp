// The search text as a byte pattern.
#include "memtools/search_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns search texts into bytes and compares them with the bytes each case expects. The table
// feeds one parameterised test that checks the whole sequence, so a wrong length fails as surely
// as a wrong value. The size limit has a test of its own, since it is reported by flags and not by
// the bytes.
struct PatternCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  const char* text;
  std::vector<std::uint8_t> bytes;
};

class ReadPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(ReadPattern, GivesTheBytes) {
  const memtools::SearchPattern pattern = memtools::read_pattern(GetParam().text);
  EXPECT_EQ(std::vector<std::uint8_t>(pattern.view().begin(), pattern.view().end()),
            GetParam().bytes);
}

// A hex item counts only if a comma or the end of the text follows its two digits, so 41,423,44
// stops after 41h and 4142 gives nothing. In 'ab'41 the 4 is taken as the separator, and the 1
// left over gives no byte: a single digit counts only when it is the whole text, as with A.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadPattern,
    ::testing::Values(
        PatternCase{"hex_and_quoted", "41,42,'abc',0D", {0x41, 0x42, 0x61, 0x62, 0x63, 0x0D}},
        PatternCase{"unclosed_quote_takes_the_rest", "'Hello", {'H', 'e', 'l', 'l', 'o'}},
        PatternCase{"single_character_is_a_low_digit", "A", {0x0A}},
        PatternCase{"single_non_digit_is_empty", "x", {}},
        PatternCase{"one_digit_items_are_empty", "A,B", {}},
        PatternCase{"separator_after_a_quote_is_any_character", "'ab'41", {0x61, 0x62}},
        PatternCase{"either_case_digits", "ff,Fe,0a", {0xFF, 0xFE, 0x0A}},
        PatternCase{"empty_text", "", {}},
        PatternCase{"three_digits_end_the_reading", "41,423,44", {0x41}},
        PatternCase{"non_digit_ends_the_reading", "41,4G,44", {0x41}},
        PatternCase{"two_items_without_a_comma_end_the_reading", "4142", {}},
        PatternCase{"trailing_comma", "41,", {0x41}},
        PatternCase{"empty_item_ends_the_reading", "41,,42", {0x41}},
        PatternCase{"quote_after_a_hex_item", "41,'a b'", {0x41, 'a', ' ', 'b'}},
        PatternCase{"quote_keeps_commas", "'a,b',43", {'a', ',', 'b', 0x43}},
        // Chosen: an empty quoted item gives no byte, so '' is nothing and '',41 is 41h.
        PatternCase{"two_quotes_are_nothing", "''", {}},
        PatternCase{"two_quotes_then_an_item", "'',41", {0x41}},
        // Chosen: a quote at the very end opens nothing, and no zero byte is searched for.
        PatternCase{"quote_at_the_end", "41,'", {0x41}},
        PatternCase{"lone_quote", "'", {}},
        // The pattern holds what the field can describe, so sixteen bytes are all searched for.
        PatternCase{"sixteen_quoted_bytes_are_kept",
                    "'0123456789abcdef",
                    {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'}},
        PatternCase{"sixteen_hex_bytes_are_kept",
                    "00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F",
                    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ReadPatternLimit, TheWholeFieldFitsAndMoreIsTooLong) {
  // An unclosed quote costs one character and then gives a byte for each one after it, so 47
  // characters reach the limit of 46 bytes.
  const memtools::SearchPattern full = memtools::read_pattern("'" + std::string(46, 'z'));
  EXPECT_EQ(full.length, 46);
  EXPECT_TRUE(full.usable());
  // One byte more sets too_long and makes the pattern unusable, so the text is not quietly cut to
  // 46.
  const memtools::SearchPattern longer = memtools::read_pattern("'" + std::string(47, 'z'));
  EXPECT_TRUE(longer.too_long);
  EXPECT_FALSE(longer.usable());
}

}  // namespace
