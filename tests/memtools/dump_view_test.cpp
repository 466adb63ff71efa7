// The hex dump view in the output area: its line layout, its page rule and its refusal.
#include "memtools/dump_view.h"

#include <gtest/gtest.h>

#include "memtools/dump_lines.h"
#include "tool_screen.h"

namespace {

using memtools_test::padded;
using memtools_test::ToolScreen;

class DumpView : public ToolScreen {
 protected:
  DumpView() { open_output_area(); }
  void dump(std::uint16_t segment, std::uint16_t offset, std::uint16_t length) {
    memtools::dump_view(console, services, segment, offset, length);
  }
};

TEST_F(DumpView, LineHasAddressHexCellsAndCharactersInTheirColumns) {
  poke(0x2000, 0x0100,
       {0x41, 0x00, 0x07, 0x08, 0x09, 0x0A, 0x0D, 0xFF, 0x1B, 0x20, 0x7E, 0xB3, 0x01, 0x42, 0x43, 0x44});
  dump(0x2000, 0x0100, 0x10);
  // Columns 1-10 the address, 11-58 the cells with "-" after the eighth, 59-74 the characters:
  // 00h 07h 08h 09h 0Ah 0Dh FFh as ".", every other byte as its own glyph (1Bh an arrow, B3h a
  // line, 01h a face).
  EXPECT_EQ(window_text(1), "2000:0100 41 00 07 08 09 0A 0D FF-1B 20 7E B3 01 42 43 44 "
                            "A.......← ~│☺BCD ");
  EXPECT_EQ(window_attributes(1), std::string(74, 'w') + "b");
  EXPECT_EQ(console.console_cursor_x(), 1);
  EXPECT_EQ(console.console_cursor_y(), 2);
  EXPECT_EQ(window_text(2), padded(""));
}

TEST(DumpGlyph, ShowsTheBytesThatMoveTheCursorOrShowNothingAsDots) {
  for (int b = 0; b < 256; ++b) {
    const bool dotted = b == 0x00 || b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A ||
                        b == 0x0D || b == 0xFF;
    EXPECT_EQ(memtools::dump_glyph(static_cast<std::uint8_t>(b)), dotted ? '.' : b) << b;
  }
}

TEST_F(DumpView, LengthFiveLeavesTheMissingCellsUntouched) {
  poke_text(0x2000, 0x0100, "ABCDEFGH");
  dump(0x2000, 0x0100, 5);
  EXPECT_EQ(window_text(1), padded("2000:0100 41 42 43 44 45" + std::string(34, ' ') + "ABCDE"));
  // Cells 26 to 58 are moved over, not written: they keep the frame's light blue.
  EXPECT_EQ(window_attributes(1),
            std::string(25, 'w') + std::string(33, 'b') + std::string(5, 'w') + std::string(12, 'b'));
  EXPECT_EQ(console.console_cursor_y(), 2);
  EXPECT_EQ(window_text(2), padded(""));
}

TEST_F(DumpView, LengthTwentyHexPrintsTwoLinesAndWaitsForNoKey) {
  poke_text(0x2000, 0x0000, "0123456789abcdefghijklmnopqrstuv");
  dump(0x2000, 0x0000, 0x20);  // no key in the script: reading one would throw
  EXPECT_EQ(window_text(1).substr(0, 10), "2000:0000 ");
  EXPECT_EQ(window_text(1).substr(58, 16), "0123456789abcdef");
  EXPECT_EQ(window_text(2).substr(0, 10), "2000:0010 ");
  EXPECT_EQ(window_text(2).substr(58, 16), "ghijklmnopqrstuv");
  EXPECT_EQ(window_text(3), padded(""));
}

TEST_F(DumpView, LengthHundredHexWaitsForAKeyAfterTheSixteenthLine) {
  EXPECT_THROW(dump(0x2000, 0x0000, 0x100), test_support::ScriptEnded);
  services.type("x");
  dump(0x2000, 0x0000, 0x100);
  EXPECT_TRUE(services.keys.empty());
  EXPECT_EQ(window_text(16).substr(0, 10), "2000:00F0 ");
  EXPECT_EQ(console.console_cursor_y(), 17);
}

TEST_F(DumpView, LaterPagesScrollIntoViewBeforeTheirKey) {
  services.type("xx");
  dump(0x2000, 0x0100, 0x200);
  EXPECT_TRUE(services.keys.empty());
  // Lines 17 to 32 were printed on the bottom row, each scrolling the area up by one.
  EXPECT_EQ(window_text(1).substr(0, 10), "2000:0200 ");
  EXPECT_EQ(window_text(16).substr(0, 10), "2000:02F0 ");
  EXPECT_EQ(window_text(17), padded(""));
}

TEST_F(DumpView, EscAtAPageEndEndsTheView) {
  services.type("{Esc}x");
  dump(0x2000, 0x0100, 0x200);
  EXPECT_EQ(services.keys.size(), 1u);
  EXPECT_EQ(window_text(16).substr(0, 10), "2000:01F0 ");
  EXPECT_EQ(window_text(17), padded(""));
}

TEST_F(DumpView, AStretchPastTheSegmentEndGoesOnAtOffsetZeroOfTheSameSegment) {
  for (int i = 0; i < 16; ++i) {
    services.mem.write8(0x1000, static_cast<std::uint16_t>(0xFFF8 + i), static_cast<std::uint8_t>(0xF8 + i));
    services.mem.write8(0x2000, static_cast<std::uint16_t>(i), 0xEE);  // the linear continuation
  }
  dump(0x1000, 0xFFF8, 0x20);
  EXPECT_EQ(window_text(1).substr(0, 58),
            "1000:FFF8 F8 F9 FA FB FC FD FE FF-00 01 02 03 04 05 06 07 ");
  EXPECT_EQ(window_text(2).substr(0, 10), "1000:0008 ");
  EXPECT_EQ(window_text(3), padded(""));
}

TEST_F(DumpView, TheWholeTopSegmentIsAcceptedAndEndsOnItsLastLine) {
  services.type(std::string(256, 'x'));
  dump(0xFFFF, 0x0000, 0xFFFF);  // ends at 10FFEFh exactly
  EXPECT_TRUE(services.keys.empty());
  // 4096 lines; the last one, at position FFF0h, holds the fifteen bytes left.
  EXPECT_EQ(window_text(16).substr(0, 54), "FFFF:FFF0 00 00 00 00 00 00 00 00-00 00 00 00 00 00 00");
  EXPECT_EQ(window_text(16).substr(54, 4), "    ");
  EXPECT_EQ(window_text(16).substr(58, 16), "............... ");
}

TEST_F(DumpView, ALengthOfZeroPrintsNothing) {
  dump(0x2000, 0x0100, 0);
  EXPECT_EQ(window_text(1), padded(""));
  EXPECT_EQ(console.console_cursor_y(), 1);
}

}  // namespace
