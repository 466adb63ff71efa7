// The lines the batch dump and find print: the views' layout in a stream, without pauses.
#include <gtest/gtest.h>

#include <string>

#include "console/stream_console.h"
#include "memtools/dump_lines.h"
#include "memtools/find_hits.h"
#include "memtools/search_pattern.h"

namespace {

// Prints dump lines and search hits from a simulated memory into a text stream and compares the
// text. Positions are computed from the fixed length of a full line, 75 characters: 10 for the
// address, 47 for the bytes, a blank, 16 characters and the line end.
class BatchLines : public ::testing::Test {
 protected:
  void poke_text(std::uint16_t segment, std::uint16_t offset, std::string_view text) {
    // The offset has 16 bits, so text running past FFFFh would continue at 0000h of the same
    // segment.
    for (const char c : text) memory.write8(segment, offset++, static_cast<std::uint8_t>(c));
  }
  platform::Memory memory;
  console::StreamConsole out;
};

TEST_F(BatchLines, AShortLineKeepsItsCharactersInColumn59) {
  poke_text(0x2000, 0x0100, "ABCDE");
  memtools::print_dump_lines(out, memory, {0x2000, 0x0100}, 5, {});
  EXPECT_EQ(out.text(), "2000:0100 41 42 43 44 45" + std::string(34, ' ') + "ABCDE\n");
}

TEST_F(BatchLines, ADumpDoesNotPauseAfterSixteenLines) {
  int pauses = 0;
  // 200h bytes are 32 lines, and the callback runs after each 16, the last block included. Its
  // true lets the dump go on.
  memtools::print_dump_lines(out, memory, {0x2000, 0x0000}, 0x200, [&] { return ++pauses, true; });
  EXPECT_EQ(pauses, 2);
  // A new console drops the first dump's text, so only the second is counted.
  out = console::StreamConsole();
  memtools::print_dump_lines(out, memory, {0x2000, 0x0000}, 0x200, {});
  std::size_t lines = 0;
  for (const char c : out.text()) lines += c == '\n';
  EXPECT_EQ(lines, 32u);
  EXPECT_EQ(out.text().substr(out.text().size() - 75, 10), "2000:01F0 ");
}

TEST_F(BatchLines, AWholeSegmentEndsWithTheLineAtFFF0) {
  memtools::print_dump_lines(out, memory, {0x2000, 0x0000}, 0x10000, {});
  // 10000h bytes at 16 a line make 4096 lines.
  EXPECT_EQ(out.text().size(), 4096u * 75);
  EXPECT_EQ(out.text().substr(out.text().size() - 75, 10), "2000:FFF0 ");
}

TEST_F(BatchLines, FindPrintsTheFiveHitViewLinesOfEveryHit) {
  poke_text(0x3000, 0x0104, "Hello");
  poke_text(0x3000, 0x0180, "Hello");
  EXPECT_EQ(memtools::print_hits(out, memory, 0x3000, 0x0100, 0x100, memtools::read_pattern("'Hello")),
            2u);
  const std::string& text = out.text();
  constexpr std::size_t hit_line = 17;  // "Hit at 3000:0104\n"
  ASSERT_EQ(text.size(), 2 * hit_line + 10u * 75);
  EXPECT_EQ(text.substr(0, hit_line + 75),
            "Hit at 3000:0104\n"
            "3000:0104 48 65 6C 6C 6F 00 00 00-00 00 00 00 00 00 00 00 Hello...........\n");
  // The fifth line of the first hit: 0104h + 4 * 10h = 0144h.
  EXPECT_EQ(text.substr(hit_line + 4 * 75, 10), "3000:0144 ");
  EXPECT_EQ(text.substr(hit_line + 5 * 75, hit_line + 10), "Hit at 3000:0180\n3000:0180 ");
}

TEST_F(BatchLines, FindShowsAHitTooCloseToTheTopAsTheMessageAndGoesOn) {
  // FFFF:FFB0 is linear 10FFA0h, and five lines of 16 bytes from there reach 10FFF0h. The message
  // replaces the lines, yet both hits are counted.
  memory.write8(0xFFFF, 0xFFB0, 0x41);
  memory.write8(0xFFFF, 0xFFB1, 0x41);
  EXPECT_EQ(memtools::print_hits(out, memory, 0xFFFF, 0xFFA0, 0x20, memtools::read_pattern("41")), 2u);
  EXPECT_EQ(out.text(),
            "Hit at FFFF:FFB0\nAddress is beyond 0x10fff0\nHit at FFFF:FFB1\nAddress is beyond 0x10fff0\n");
}

TEST_F(BatchLines, FindOfNothingPrintsNothing) {
  EXPECT_EQ(memtools::print_hits(out, memory, 0x3000, 0, 0x10000, memtools::read_pattern("41,42")), 0u);
  EXPECT_EQ(out.text(), "");
}

TEST_F(BatchLines, FindStopsAfterAHitWhoseNextCandidateCrossesTheSegmentEnd) {
  // This hit fills the segment's last two bytes, so a candidate at FFFFh would need a byte beyond
  // the end. The second "AB" at 0010h would be found only if the search wrapped round.
  poke_text(0x3000, 0xFFFE, "AB");
  poke_text(0x3000, 0x0010, "AB");
  EXPECT_EQ(memtools::print_hits(out, memory, 0x3000, 0xFFF0, 0x100, memtools::read_pattern("'AB")),
            1u);
  // The hit keeps its segment, while the dump line names the same linear address, 3FFFEh, as
  // 3FFF:000E.
  EXPECT_EQ(out.text().substr(0, 27), "Hit at 3000:FFFE\n3FFF:000E ");
}

}  // namespace
