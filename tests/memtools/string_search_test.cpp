// The string search over memory whose bytes the test knows: what it finds, how a hit looks, and
// how the search ends.
#include "memtools/string_search.h"

#include <gtest/gtest.h>

#include "memtools/search_pattern.h"
#include "memtools/search_scan.h"
#include "tool_screen.h"

namespace {

using memtools_test::padded;
using memtools_test::ToolScreen;
using test_support::picture;
using test_support::ScriptEnded;

// Hits are shown in the window (4, 5, 78, 11), inside the frame (1, 3, 78, 10).
class StringSearch : public ToolScreen {
 protected:
  void search(std::uint16_t segment, std::uint16_t offset, std::uint16_t length) {
    memtools::string_search(tools, segment, offset, length);
  }
  // The search leaves the screen as it found it, and the window the whole screen.
  void expect_screen_as_on_entry(const std::string& text, const std::string& colours) {
    EXPECT_EQ(page_text(), text);
    EXPECT_EQ(page_attributes(), colours);
    EXPECT_EQ(swap.swap_depth, 0);
    console.console_goto(80, 25);
    EXPECT_EQ(console.console_cursor_x(), 80);
  }
};

TEST_F(StringSearch, AsksForTheTextInItsBox) {
  services.type("'ab");
  EXPECT_THROW(search(0x3000, 0, 0x100), ScriptEnded);
  EXPECT_EQ(test_support::text_picture(services.mem, 11, 6, 64, 10),
            picture({
                ".■───────────────────────────────────────────────────■",
                ".│                   Search string:                  │",
                ".│ 'ab                                               │",
                ".■───────────────────────────────────────────────────■",
                "......................................................",
            }));
  EXPECT_EQ(test_support::attribute_picture(services.mem, 11, 6, 64, 10),
            picture({
                ".cbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbc",
                "sbbbbbbbbbbbbbbbbbbbbwwwwwwwwwwwwwwbbbbbbbbbbbbbbbbbbb",
                "sbbwwwbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
                "scbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbc",
                "ssssssssssssssssssssssssssssssssssssssssssssssssssss..",
            }));
}

TEST_F(StringSearch, AHitIsShownFromItsFirstByteWithItsBytesInLightCyan) {
  poke_text(0x3000, 0x0200, "say Hello, world! and more text, enough for five lines of the view.");
  services.type("'Hello{Enter}");
  EXPECT_THROW(search(0x3000, 0x0100, 0x200), ScriptEnded);  // at the key after the hit
  EXPECT_EQ(window_text(1),
            padded("3000:0204 48 65 6C 6C 6F 2C 20 77-6F 72 6C 64 21 20 61 6E Hello, world! an"));
  EXPECT_EQ(window_text(2).substr(0, 10), "3000:0214 ");
  EXPECT_EQ(window_text(5).substr(0, 10), "3000:0244 ");
  // The first line's first five cells (each with the blank after it) and characters are light
  // cyan, the rest white; later lines stay white. "(Any key)" stands on the next row.
  EXPECT_EQ(window_attributes(1), std::string(10, 'w') + std::string(15, 'c') +
                                      std::string(33, 'w') + std::string(5, 'c') +
                                      std::string(11, 'w') + "b");
  for (int row = 2; row <= 5; ++row)
    EXPECT_EQ(window_attributes(row), std::string(74, 'w') + "b") << row;
  EXPECT_EQ(window_text(6), padded(std::string(33, ' ') + "(Any key)"));
  EXPECT_EQ(window_attributes(6), std::string(75, 'b'));
  // The hit box: frame (1, 3, 78, 10) over the search's own box.
  std::string top_edge = "■";
  for (int i = 0; i < 76; ++i) top_edge += "─";
  EXPECT_EQ(test_support::text_picture(services.mem, 1, 3, 78, 3), picture({top_edge + "■"}));
}

TEST_F(StringSearch, EscAfterAHitEndsTheSearchAndGivesTheScreenBack) {
  const std::string text = page_text();
  const std::string colours = page_attributes();
  poke_text(0x3000, 0x0204, "Hello");
  poke_text(0x3000, 0x0240, "Hello");
  services.type("'Hello{Enter}{Esc}");
  search(0x3000, 0x0100, 0x200);
  EXPECT_TRUE(services.keys.empty());
  expect_screen_as_on_entry(text, colours);
}

TEST_F(StringSearch, AnyOtherKeyGoesOnToTheNextHit) {
  poke_text(0x3000, 0x0204, "Hello");
  poke_text(0x3000, 0x0240, "Hello");
  services.type("'Hello{Enter}x");
  EXPECT_THROW(search(0x3000, 0x0100, 0x200), ScriptEnded);
  EXPECT_EQ(window_text(1).substr(0, 25), "3000:0240 48 65 6C 6C 6F ");
}

TEST_F(StringSearch, APatternRightAtTheEnteredOffsetIsFound) {
  poke_text(0x3000, 0x0100, "Hello");
  services.type("'Hello{Enter}");
  EXPECT_THROW(search(0x3000, 0x0100, 1), ScriptEnded);
  EXPECT_EQ(window_text(1).substr(0, 10), "3000:0100 ");
}

TEST_F(StringSearch, ASearchThatFindsNothingEndsWithoutAMessageOrAKey) {
  const std::string text = page_text();
  const std::string colours = page_attributes();
  poke_text(0x3000, 0x0100, "AC BA");
  services.type("41,42{Enter}");
  search(0x3000, 0x0100, 0x200);
  EXPECT_TRUE(services.keys.empty());
  expect_screen_as_on_entry(text, colours);
}

TEST_F(StringSearch, QuotedLettersCompareWithTheirCaseAndHexBytesExactly) {
  poke_text(0x3000, 0x0100, "HELLO");
  services.type("'Hello{Enter}");
  search(0x3000, 0x0100, 0x10);
  EXPECT_TRUE(services.keys.empty());
  services.type("48,45,4C{Enter}");
  EXPECT_THROW(search(0x3000, 0x0100, 0x10), ScriptEnded);
  EXPECT_EQ(window_text(1).substr(0, 10), "3000:0100 ");
}

TEST_F(StringSearch, APatternLongerThanALineIsFoundWholeAndLitAcrossLines) {
  // The start alone is no hit: "DEMO: a program fxx" is nowhere, "DEMO: a program for" is.
  poke_text(0x3000, 0x0200, "DEMO: a program for the memory tool to look at");
  services.type("'DEMO: a program fxx{Enter}");
  search(0x3000, 0x0100, 0x200);
  EXPECT_TRUE(services.keys.empty()) << "no hit, so no key was read";
  services.type("'DEMO: a program for{Enter}");
  EXPECT_THROW(search(0x3000, 0x0100, 0x200), ScriptEnded);
  EXPECT_EQ(window_text(1).substr(0, 10), "3000:0200 ");
  // Sixteen bytes on the first line, three more on the second.
  EXPECT_EQ(window_attributes(1), std::string(10, 'w') + std::string(48, 'c') + std::string(16, 'c') + "b");
  EXPECT_EQ(window_attributes(2), std::string(10, 'w') + std::string(9, 'c') + std::string(39, 'w') +
                                      std::string(3, 'c') + std::string(13, 'w') + "b");
  EXPECT_EQ(window_attributes(3), std::string(74, 'w') + "b");
}

TEST_F(StringSearch, APatternOfNoBytesIsRefusedWithItsSyntax) {
  // An empty pattern would match every byte: the message waits for its key instead.
  for (const char* typed : {"{Enter}", "zz{Enter}", "41 42{Enter}"}) {
    services.type(typed);
    EXPECT_THROW(search(0x3000, 0x0100, 0x10), ScriptEnded) << typed;
    EXPECT_EQ(window_text(1).substr(0, 49), "That search string gives no bytes to search for. ") << typed;
    EXPECT_NE(window_text(2).find("41,42,'abc',0D"), std::string::npos) << typed;
  }
}

TEST_F(StringSearch, ALengthOfZeroTriesNoCandidate) {
  services.type("41{Enter}");
  search(0x3000, 0x0100, 0);
  EXPECT_TRUE(services.keys.empty());
}

TEST_F(StringSearch, AHitTooCloseToTheTopShowsTheMessageThenAnyKey) {
  poke(0xFFFF, 0xFFB0, {0x41});
  services.type("41{Enter}x");
  EXPECT_THROW(search(0xFFFF, 0xFFB0, 1), ScriptEnded);
  EXPECT_TRUE(services.keys.empty());
  EXPECT_EQ(window_text(1), padded("Address is beyond 0x10fff0" + std::string(7, ' ') + "(Any key)"));
}

TEST_F(StringSearch, AHitNearTheSegmentEndIsShownOnInTheNextSegmentAndEndsTheSearch) {
  poke_text(0x3000, 0xFFFE, "AB");
  poke_text(0x3000, 0x0010, "AB");  // a candidate after the wrap, never reached
  poke(0x4000, 0x0000, {0x43});     // what follows 3000:FFFF in memory
  services.type("'AB{Enter}");
  EXPECT_THROW(search(0x3000, 0xFFF0, 0x100), ScriptEnded);
  EXPECT_EQ(window_text(1).substr(0, 19), "3FFF:000E 41 42 43 ");

}

TEST_F(StringSearch, AHitWhoseNextCandidateWouldCrossTheSegmentEndEndsTheSearch) {
  const std::string text = page_text();
  const std::string colours = page_attributes();
  poke_text(0x3000, 0xFFFE, "AB");
  poke_text(0x3000, 0x0010, "AB");  // after the wrap: a second hit would wait for one more key
  services.type("'AB{Enter}x");
  search(0x3000, 0xFFF0, 0x100);
  EXPECT_TRUE(services.keys.empty());
  expect_screen_as_on_entry(text, colours);
}

TEST(SearchScan, CandidatesWrapInsideTheSegment) {
  platform::Memory memory;
  memory.write8(0x3000, 0x0002, 0x41);
  memory.write8(0x4000, 0x0002, 0x41);  // linear continuation of 3000:FFF0 + 12h
  memtools::SearchScan scan{0x3000, 0xFFF0, 0x20, 0};
  const std::uint8_t a = 0x41;
  EXPECT_EQ(memtools::next_hit(memory, scan, {&a, 1}), 0x0002);
  EXPECT_EQ(scan.position, 0x13u);
  EXPECT_EQ(memtools::next_hit(memory, scan, {&a, 1}), std::nullopt);
  EXPECT_EQ(scan.position, 0x20u);
}

}  // namespace
