// Rips of memory that holds no program: pseudo-random bytes, and whole segments of prefixes. The
// rip comes to its end, keeps every table within its slots, and writes a file an assembler can
// read line by line: the header, label lines and instruction lines, the trailer, CR LF after
// every line but the last "END".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
// GCC 12 sees the regex engine's std::function members as maybe uninitialized (a false alarm).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <string>
#include <vector>

#include "../ripper/rip_fixture.h"

namespace {

// xorshift32: the same bytes for the same fill number on every host.
std::vector<std::uint8_t> pseudo_random_bytes(std::uint32_t fill, std::size_t count) {
  std::uint32_t x = fill * 2654435761u + 1;
  std::vector<std::uint8_t> bytes(count);
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return bytes;
}

// Bytes drawn from `choices` in a pseudo-random order.
std::vector<std::uint8_t> drawn_from(const std::vector<std::uint8_t>& choices, std::size_t count) {
  std::vector<std::uint8_t> bytes = pseudo_random_bytes(7, count);
  for (auto& b : bytes) b = choices[b % choices.size()];
  return bytes;
}

constexpr std::uint16_t rip_segment = 0x1000;
constexpr std::size_t segment_bytes = 0x10000;

// Pseudo-random bytes, or bytes drawn from a few choices; in the ripped segment only, or in all
// of memory, so that the routines the rip traces lie in such bytes too.
struct BadMemory {
  const char* name;
  std::uint32_t random_fill;  // 0: drawn from the choices instead
  std::vector<std::uint8_t> choices;
  bool everywhere;
};

void PrintTo(const BadMemory& memory, std::ostream* out) { *out << memory.name; }

const BadMemory bad_memories[] = {
    {"random_1", 1, {}, true},
    {"random_2", 2, {}, true},
    {"random_3", 3, {}, true},
    {"random_C0FFEE", 0xC0FFEE, {}, true},
    {"all_66h", 0, {0x66}, false},
    {"all_F0h", 0, {0xF0}, false},
    {"mixed_prefixes", 0, {0x26, 0x2E, 0x36, 0x3E, 0xF2, 0xF3, 0x66, 0x67}, false},
    // Near and far calls, returns and prefixes: label_table and call_table fill up.
    {"calls_and_returns", 0, {0xE8, 0x9A, 0xC3, 0xCB, 0x66, 0xF0, 0x2E}, true},
};

class BadMemoryRip : public rip_test::RipFixture, public ::testing::WithParamInterface<BadMemory> {
 protected:
  void fill_memory(const BadMemory& memory) {
    const std::size_t count = memory.everywhere ? services.mem.all().size() : segment_bytes;
    const auto bytes = memory.random_fill != 0 ? pseudo_random_bytes(memory.random_fill, count)
                                               : drawn_from(memory.choices, count);
    if (memory.everywhere)
      std::copy(bytes.begin(), bytes.end(), services.mem.all().begin());
    else
      services.mem.write_block({rip_segment, 0}, bytes);
  }

  void expect_tables_within_their_slots() {
    const ripper::RipTables& t = *tables;
    EXPECT_LE(t.label_count, ripper::label_slots);
    EXPECT_LE(t.call_count, ripper::call_slots);
    EXPECT_LE(t.range_count, ripper::range_slots);
    EXPECT_LE(t.scanned_ranges, ripper::range_slots);
    EXPECT_LE(t.next_label_number, t.label_count);
    for (std::uint16_t i = 0; i < t.label_count && i < ripper::label_slots; ++i)
      ASSERT_LT(t.label_table[i].number, t.next_label_number) << "label_table slot " << i;
    for (std::uint16_t i = 0; i < t.scanned_ranges && i < ripper::range_slots; ++i) {
      ASSERT_LE(t.range_labels[i].first, t.range_labels[i].end) << "range " << i;
      ASSERT_LE(t.range_labels[i].end, t.label_count) << "range " << i;
    }
  }

  // Every line of the file: header, directives, START_OF_RIP:, label and instruction lines,
  // trailer; printable text and tabs only.
  static void expect_well_formed(const std::string& file) {
    ASSERT_TRUE(file.starts_with(";\t\t\t\t MEMSNATCHER\r\n"));
    ASSERT_TRUE(file.ends_with("\r\nCSEG\tENDS\r\nEND"));
    for (std::size_t at = file.find_first_of("\r\n"); at != std::string::npos;
         at = file.find_first_of("\r\n", at + 2))
      ASSERT_EQ(file.compare(at, 2, "\r\n"), 0) << "a lone CR or LF at byte " << at;
    for (std::size_t i = 0; i < file.size(); ++i) {
      const auto c = static_cast<unsigned char>(file[i]);
      ASSERT_TRUE(c == '\t' || c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F))
          << "byte " << i << " is " << unsigned{c};
    }
    const std::regex label_line(R"(Label\d{4}:(\t\t; not ripped: [0-9A-F]{4}:[0-9A-F]{4})?)");
    const std::regex instruction_line(R"( {15}[a-z]\S*( .*)? )");
    const std::regex comment_line(R"(; [a-z0-9].*)");
    const auto lines = body(file);
    ASSERT_FALSE(lines.empty());
    for (std::size_t i = 0; i < lines.size(); ++i)
      ASSERT_TRUE(std::regex_match(lines[i], label_line) || std::regex_match(lines[i], instruction_line) ||
                  std::regex_match(lines[i], comment_line))
          << "body line " << i << ": \"" << lines[i] << "\"";
  }
};

TEST_P(BadMemoryRip, EndsWithAWellFormedFileAndTablesWithinTheirSlots) {
  const BadMemory& memory = GetParam();
  fill_memory(memory);
  const std::string file = rip(rip_segment, 0x0000, 0xFFFF);
  std::printf("%s: %zu bytes, %u labels, %u routines\n", memory.name, file.size(),
              unsigned{tables->label_count}, unsigned{tables->scanned_ranges} - 1u);

  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back(), "All done.");
  expect_tables_within_their_slots();
  expect_well_formed(file);
}

INSTANTIATE_TEST_SUITE_P(Fills, BadMemoryRip, ::testing::ValuesIn(bad_memories),
                         [](const auto& test) { return std::string(test.param.name); });

// A main range of a segment's worth of short jumps, and two routines of more: far more jumps
// than label_table holds. The main range fills the file's one segment, so the routines are left
// out; the last messages say how many jumps and routines.
class JumpFlood : public rip_test::RipFixture {};

TEST_F(JumpFlood, EveryJumpTheFullLabelTableTurnedAwayIsCounted) {
  std::vector<std::uint8_t> jumps(segment_bytes);
  for (std::size_t i = 0; i < jumps.size(); i += 2) jumps[i] = 0x74;  // jz to the next instruction
  const std::uint16_t segments[] = {0x1000, 0x2000, 0x3000};
  for (const std::uint16_t segment : segments) services.mem.write_block({segment, 0}, jumps);
  put(rip_segment, 0, {0x9A, 0x00, 0x00, 0x00, 0x20, 0x9A, 0x00, 0x00, 0x00, 0x30});  // call far 2000:0, 3000:0
  rip(rip_segment, 0x0000, 0xFFFF);
  // The main range: two calls, then jumps until 64 KB are walked.
  constexpr std::uint32_t transfers = 2 + (0x10000 - 10) / 2;
  const auto m = messages();
  ASSERT_GE(m.size(), 3u);
  EXPECT_EQ(m[m.size() - 3], "Label table full: jumps and calls written as bytes: " +
                                 std::to_string(transfers - ripper::label_slots) + ".");
  EXPECT_EQ(m[m.size() - 2], "64 KB of code, as much as one segment holds: routines not traced: 2.");
  EXPECT_EQ(m.back(), "All done.");
  EXPECT_EQ(tables->label_count, ripper::label_slots);
}

}  // namespace
