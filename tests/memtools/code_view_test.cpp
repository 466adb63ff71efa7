// The code view in the output area: where it starts, its pages and the blanking between them.
#include "memtools/code_view.h"

#include <gtest/gtest.h>

#include "tool_screen.h"

namespace {

using memtools_test::padded;
using memtools_test::ToolScreen;

// Lists instructions from memory that the tests fill themselves and reads the result back from the
// screen cells. A test writes its bytes, scripts its keys and then calls the view, in that order,
// because the view uses both during the call. Sixteen lines make a page, after which the view
// takes a key and blanks the area, so the checks look at rows, cursor position and keys left over.
class CodeView : public ToolScreen {
 protected:
  CodeView() { open_output_area(); }
  // Fills segment:offset onwards with one-byte "nop"s.
  void nops(std::uint16_t segment, std::uint16_t offset, int count) {
    for (int i = 0; i < count; ++i)
      services.mem.write8(segment, static_cast<std::uint16_t>(offset + i), 0x90);
  }
  void list(std::uint16_t segment, std::uint16_t offset, std::uint16_t count) {
    memtools::code_view(console, services, disasm, segment, offset, count);
  }
  // The 25 blanks belong to the printed line: with them it is 53 columns wide, and only the rest
  // of the 75 is padding.
  static std::string nop_line(const char* address) {
    return padded(std::string(address) + " 90             nop" + std::string(25, ' '));
  }
};

TEST_F(CodeView, ACountOfZeroListsOneInstruction) {
  nops(0x2000, 0x0100, 4);
  list(0x2000, 0x0100, 0);
  EXPECT_EQ(window_text(1), nop_line("2000:0100"));
  EXPECT_EQ(window_text(2), padded(""));
  EXPECT_EQ(console.console_cursor_y(), 2);
}

TEST_F(CodeView, TheTargetOfARelativeJumpIsAnOffsetInTheNormalisedSegment) {
  // 1000:FFF0 and 1FFF:0000 are the same byte, 1FFF0h. 20h from offset FFF0h would cross the
  // segment end, so the listing starts at 1FFF:0000 and the jump shows 0000h + 2 + 10h = 0012h.
  poke(0x1FFF, 0x0000, {0xEB, 0x10});
  nops(0x1FFF, 0x0002, 0x40);
  // Stop before the page end to see the lines.
  EXPECT_THROW(list(0x1000, 0xFFF0, 0x20), test_support::ScriptEnded);
  EXPECT_EQ(window_text(1), padded("1FFF:0000 EB10           jmp     0012" + std::string(24, ' ')));
  EXPECT_EQ(window_text(2), nop_line("1FFF:0002"));
  EXPECT_EQ(window_text(16), nop_line("1FFF:0010"));
  EXPECT_EQ(console.console_cursor_y(), 17);
}

TEST_F(CodeView, AStretchWithinTheSegmentIsNotNormalised) {
  poke(0x1000, 0xFF00, {0xEB, 0x10});
  list(0x1000, 0xFF00, 0);
  EXPECT_EQ(window_text(1), padded("1000:FF00 EB10           jmp     FF12" + std::string(24, ' ')));
}

TEST_F(CodeView, ACountOfSixteenFillsOnePageWaitsAndLeavesTheAreaBlank) {
  nops(0x2000, 0x0100, 0x20);
  services.type("x");
  list(0x2000, 0x0100, 16);
  EXPECT_TRUE(services.keys.empty());
  // Row 17 is checked too, because the cursor stands there after the sixteenth line.
  for (int row = 1; row <= 17; ++row) {
    EXPECT_EQ(window_text(row), padded("")) << row;
    EXPECT_EQ(window_attributes(row), std::string(75, ' ')) << row;
  }
  EXPECT_EQ(console.console_cursor_y(), 1);
}

TEST_F(CodeView, ACountOfTwentyListsTheLastFourOnTheBlankedArea) {
  nops(0x2000, 0x0100, 0x20);
  services.type("x");
  list(0x2000, 0x0100, 20);
  EXPECT_TRUE(services.keys.empty());
  // The first page took 0100h to 010Fh.
  EXPECT_EQ(window_text(1), nop_line("2000:0110"));
  EXPECT_EQ(window_text(4), nop_line("2000:0113"));
  EXPECT_EQ(window_attributes(4), std::string(53, 'w') + std::string(22, ' '));
  EXPECT_EQ(window_text(5), padded(""));
  EXPECT_EQ(console.console_cursor_y(), 5);
}

TEST_F(CodeView, EscAtAPageEndEndsTheListing) {
  nops(0x2000, 0x0100, 0x40);
  services.type("{Esc}x");
  list(0x2000, 0x0100, 40);
  EXPECT_EQ(services.keys.size(), 1u);
  EXPECT_EQ(window_text(1), padded(""));
}

TEST_F(CodeView, EachLineStartsOnTheRowOfItsPlaceOverALongerLinesContinuation) {
  // 14 bytes: es: mov dword ptr [eax+ebx*4+12345678h],12345678h. Its line runs past the 75
  // columns of the area onto the next row, where the next instruction's line is printed over it.
  poke(0x2000, 0x0100, {0x26, 0x66, 0x67, 0xC7, 0x84, 0x98, 0x78, 0x56, 0x34, 0x12, 0x78, 0x56,
                        0x34, 0x12, 0x90});
  // The count is of instructions, not bytes: 2 covers the long move and the nop at 0100h + 0Eh.
  list(0x2000, 0x0100, 2);
  EXPECT_EQ(window_text(1).substr(0, 38), "2000:0100 266667C784987856341278563412");
  EXPECT_EQ(window_text(2), nop_line("2000:010E"));
  EXPECT_EQ(window_text(3), padded(""));
  EXPECT_EQ(console.console_cursor_y(), 3);
}

}  // namespace
