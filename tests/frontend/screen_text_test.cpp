// The text page as cells and as the dump of a headless run.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "frontend/screen_text.h"

using frontend::screen_dump;
using frontend::text_cell;
using frontend::text_cursor;
using frontend::TextCell;
using frontend::TextCursor;

namespace {

constexpr std::uint16_t text_segment = 0xB800;

void put(platform::Memory& memory, int column, int row, std::string_view text,
         std::uint8_t attribute = 0x07, std::uint16_t page_offset = 0) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto at = static_cast<std::uint16_t>(page_offset + (row * 80 + column + static_cast<int>(i)) * 2);
    memory.write8(text_segment, at, static_cast<std::uint8_t>(text[i]));
    memory.write8(text_segment, static_cast<std::uint16_t>(at + 1), attribute);
  }
}

std::string blank_lines(int count) { return std::string(static_cast<std::size_t>(count), '\n'); }

}  // namespace

TEST(ScreenText, EmptyPageIsTwentyFiveEmptyLines) {
  platform::Memory memory;  // all zero: NUL characters show as blanks
  EXPECT_EQ(screen_dump(memory), blank_lines(25));
}

TEST(ScreenText, TrailingBlanksAreCutInnerBlanksKept) {
  platform::Memory memory;
  put(memory, 0, 0, "C:\\>dir   ");
  put(memory, 3, 1, "a  b");
  put(memory, 69, 24, "bottom    x");  // ends in the last column
  memory.write8(text_segment, 2 * (2 * 80 + 5), 0x00);  // a NUL between blanks is a blank too
  EXPECT_EQ(screen_dump(memory),
            "C:\\>dir\n   a  b\n" + blank_lines(22) + std::string(69, ' ') + "bottom    x\n");
}

TEST(ScreenText, GlyphsAreWrittenAsUtf8) {
  platform::Memory memory;
  put(memory, 0, 0, "\xC9\xCD\xBB\x01\xFE");
  const std::string dump = screen_dump(memory);
  EXPECT_EQ(dump.substr(0, dump.find('\n')), "\u2554\u2550\u2557\u263A\u25A0");
}

TEST(ScreenText, CellsAndCursorOfThePageOnShow) {
  platform::Memory memory;
  put(memory, 79, 24, "z", 0x1E);
  EXPECT_EQ(text_cell(memory, 79, 24), (TextCell{'z', 0x1E}));
  EXPECT_EQ(text_cursor(memory), (TextCursor{0, 0, true}));

  // Mode 3 with page 1 on show (int 10h 05h): its cells and its cursor are the ones seen.
  memory.write8(0x40, 0x49, 0x03);
  memory.write16(0x40, 0x4A, 80);
  memory.write16(0x40, 0x4C, 0x1000);  // bytes a page
  memory.write8(0x40, 0x62, 1);
  memory.write16(0x40, 0x52, 0x030C);  // page 1 cursor: row 3, column 12
  put(memory, 0, 0, "page one", 0x70, 0x1000);
  EXPECT_EQ(text_cell(memory, 0, 0), (TextCell{'p', 0x70}));
  EXPECT_EQ(screen_dump(memory).substr(0, 9), "page one\n");
  EXPECT_EQ(text_cursor(memory), (TextCursor{12, 3, true}));

  memory.write16(0x40, 0x60, 0x2000);  // start line with bit 5: the cursor is off
  EXPECT_FALSE(text_cursor(memory).visible);
}

TEST(ScreenText, FortyColumnsFillTheLeftHalf) {
  platform::Memory memory;
  memory.write8(0x40, 0x49, 0x01);
  memory.write16(0x40, 0x4A, 40);
  put(memory, 0, 0, "row 0 is forty cells wide, row 1 starts:here");  // wraps after 40 cells
  EXPECT_EQ(screen_dump(memory).substr(0, 46), "row 0 is forty cells wide, row 1 starts:\nhere\n");
  EXPECT_EQ(text_cell(memory, 40, 0), TextCell{});  // beyond the mode: a blank
}

TEST(ScreenText, APageOfThirtyRowsIsShownByItsLastTwentyFive) {
  platform::Memory memory;
  memory.write8(0x40, 0x49, 0x12);  // 640x480: 80 columns, 30 rows of text
  memory.write8(0x40, 0x84, 29);
  put(memory, 0, 5, "row 5");
  put(memory, 0, 29, "C:\\>");
  memory.write16(0x40, 0x50, 0x1D04);  // the cursor after the prompt, row 29
  const frontend::TextPage page = frontend::read_text_page(memory);
  EXPECT_EQ(screen_dump(page), "row 5\n" + blank_lines(23) + "C:\\>\n");
  EXPECT_EQ(page.cursor.row, 24);
  EXPECT_TRUE(page.cursor.visible);
}

TEST(ScreenText, AGraphicsModeShowsTheTextTheBiosKeepsForIt) {
  platform::Memory memory;
  // Mode 13h: its 40 columns of text lie in the colour text memory, which it leaves unused.
  memory.write8(0x40, 0x49, 0x13);
  memory.write16(0x40, 0x4A, 40);
  put(memory, 0, 0, "C:\\>ver");
  const frontend::TextPage page = frontend::read_text_page(memory);
  EXPECT_FALSE(page.text_mode);
  EXPECT_EQ(page.mode, 0x13);
  EXPECT_TRUE(page.cursor.visible);
  EXPECT_EQ(screen_dump(page), "C:\\>ver\n" + blank_lines(24));
}
