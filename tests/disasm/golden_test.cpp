// Golden lines: every case of golden_cases.txt is "hex bytes -> text -> length", decoded at
// 1000:0100 with disasm_ip 0100h. After a reviewed change, MSN_REWRITE_GOLDEN=1 rewrites the
// file with what the decoder now gives, keeping its comments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decode_helper.h"

namespace {

// Turns the lines of a text file into parameterized tests and checks the file's own form
// separately. read_lines is the common source: load_cases filters it for the Golden suite, while
// the GoldenFile tests read the file again. gtest collects the suite's cases before it runs a
// test, so a rewrite changes the expectations only from the next run on.
const std::string golden_path = std::string(MSN_SOURCE_DIR) + "/tests/disasm/golden_cases.txt";
const std::string arrow = " -> ";

struct GoldenCase {
  int line = 0;
  std::string hex;
  std::string text;
  int length = 0;
};

// Splits at the first and the last arrow, so the text between may itself contain one. For "C3 ->
// ret -> 1" they are at 2 and 9, and the text is the 9 - 2 - 4 = 3 characters from 6. With fewer
// than two arrows c is left untouched.
bool parse_case(const std::string& line, GoldenCase& c) {
  const auto first = line.find(arrow);
  const auto last = line.rfind(arrow);
  if (first == std::string::npos || last == first) return false;
  c.hex = line.substr(0, first);
  c.text = line.substr(first + arrow.size(), last - first - arrow.size());
  c.length = std::atoi(line.c_str() + last + arrow.size());
  return true;
}

std::vector<std::string> read_lines() {
  std::vector<std::string> lines;
  std::ifstream in(golden_path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<GoldenCase> load_cases() {
  std::vector<GoldenCase> cases;
  const auto lines = read_lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty() || lines[i][0] == '#') continue;
    GoldenCase c;
    c.line = static_cast<int>(i + 1);
    // A malformed line is dropped here without a word; EveryLineIsACommentOrACase reports it.
    if (parse_case(lines[i], c)) cases.push_back(c);
  }
  return cases;
}

class Golden : public testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, DecodesToTextAndLength) {
  const GoldenCase& c = GetParam();
  const auto got = disasm_test::decode(disasm_test::parse_hex_bytes(c.hex));
  EXPECT_EQ(got.text, c.text) << "line " << c.line << ": " << c.hex;
  EXPECT_EQ(got.length, c.length) << "line " << c.line << ": " << c.hex;
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, testing::ValuesIn(load_cases()),
                         [](const testing::TestParamInfo<GoldenCase>& test) {
                           // gtest wants unique names without punctuation, which rules out the hex
                           // or the text.
                           return "line" + std::to_string(test.param.line);
                         });

TEST(GoldenFile, EveryLineIsACommentOrACase) {
  const auto lines = read_lines();
  // A file that cannot be opened also reads as no lines.
  ASSERT_FALSE(lines.empty()) << golden_path;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty() || lines[i][0] == '#') continue;
    GoldenCase c;
    EXPECT_TRUE(parse_case(lines[i], c)) << "line " << i + 1 << ": " << lines[i];
    EXPECT_FALSE(disasm_test::parse_hex_bytes(c.hex).empty()) << "line " << i + 1;
  }
}

// Not a check: with MSN_REWRITE_GOLDEN=1 it writes the decoder's present output into the file.
TEST(GoldenFile, RewriteWhenAsked) {
  const char* flag = std::getenv("MSN_REWRITE_GOLDEN");
  if (flag == nullptr || std::string(flag) != "1") return;
  std::ostringstream out;
  for (const std::string& line : read_lines()) {
    GoldenCase c;
    // Comments are tested for first, so one that contains two arrows is still copied as it is.
    if (line.empty() || line[0] == '#' || !parse_case(line, c)) {
      out << line << '\n';
      continue;
    }
    const auto got = disasm_test::decode(disasm_test::parse_hex_bytes(c.hex));
    out << c.hex << arrow << got.text << arrow << got.length << '\n';
  }
  // Opening the file truncates it, so this waits until every line has been read and decoded.
  std::ofstream(golden_path) << out.str();
}

}  // namespace
