/*
 * Prints through a console attached to scripted services, then compares the text page at segment
 * B800h, its attributes and the BIOS cursor with expected values. Each test starts from a page
 * full of dots, so a cell written as a blank stands out from one left alone. Console positions
 * count from 1 within the current window, while the scripted BIOS cursor counts from 0 on the
 * whole screen.
 */
#include "console/text_console.h"

#include <gtest/gtest.h>

#include "../support/scripted_services.h"
#include "../support/screen_picture.h"

namespace {

using test_support::attribute_picture;
using test_support::picture;
using test_support::ScriptedServices;
using test_support::text_picture;

class TextConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { services.fill_screen('.', 0x07); }
  // The top-left corner of the page, where most of these tests print.
  std::string text(int right = 9, int bottom = 3) const {
    return text_picture(services.mem, 0, 0, right, bottom);
  }
  ScriptedServices services;
  console::TextConsole con{services};
};

struct FormatCase {
  const char* name;
  std::string expected;  // the first row, ten cells
  void (*print)(console::Console&);
};

class ConsoleFormat : public TextConsoleTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(ConsoleFormat, PrintsTheConversionsTheToolUses) {
  GetParam().print(con);
  EXPECT_EQ(text(9, 0), GetParam().expected + "\n");
}

// A negative * width justifies to the left: -4 puts "ab" in four cells and the bar lands in the
// fifth. Padding shows as spaces against the dots, so it was really written.
INSTANTIATE_TEST_SUITE_P(
    Conversions, ConsoleFormat,
    ::testing::Values(
        FormatCase{"char", "A.........", [](console::Console& c) { c.console_printf("%c", 'A'); }},
        FormatCase{"string", "Rip.......", [](console::Console& c) { c.console_printf("%s", "Rip"); }},
        FormatCase{"right_justified", "  ab......",
                   [](console::Console& c) { c.console_printf("%*s", 4, "ab"); }},
        FormatCase{"left_justified", "ab  |.....",
                   [](console::Console& c) { c.console_printf("%*s|", -4, "ab"); }},
        FormatCase{"two_hex_digits", "0A FF.....",
                   [](console::Console& c) { c.console_printf("%02X %02X", 10, 255); }},
        FormatCase{"four_hex_digits", "00FF:B800.",
                   [](console::Console& c) { c.console_printf("%04X:%04X", 0xFF, 0xB800); }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(TextConsoleTest, WritesInTheCurrentAttributeAndKeepsTheBiosCursorInStep) {
  con.console_set_attribute(0x3F);
  con.console_goto(3, 2);
  con.console_printf("ab");
  EXPECT_EQ(text(), picture({"..........", "..ab......", "..........", ".........."}));
  EXPECT_EQ(attribute_picture(services.mem, 0, 1, 9, 1), "..HH......\n");
  // goto(3, 2) is column 2, row 1 counted from 0; two characters move it to column 4, which the
  // console reports as 5.
  EXPECT_EQ(services.cursor.column, 4);
  EXPECT_EQ(services.cursor.row, 1);
  EXPECT_EQ(con.console_cursor_x(), 5);
  EXPECT_EQ(con.console_cursor_y(), 2);
}

TEST_F(TextConsoleTest, StartsFromTheCursorTheBiosHas) {
  // The interrupted program moved the cursor; the console reports and prints from there.
  services.cursor = {6, 2, 0};
  // The cursor changes after con was constructed, so the console has to read it now and not rely
  // on a copy from its construction.
  EXPECT_EQ(con.console_cursor_x(), 7);
  EXPECT_EQ(con.console_cursor_y(), 3);
  con.console_printf("x");
  EXPECT_EQ(text(), picture({"..........", "..........", "......x...", ".........."}));
}

// The literal is split after \x07 because the hex escape would otherwise take in the e as another
// digit.
TEST_F(TextConsoleTest, ControlBytesMoveTheCursorAndWriteNothing) {
  con.console_goto(4, 1);
  // Line feed keeps the column; carriage return goes to column 1; backspace moves left and
  // erases nothing; the bell neither writes nor moves.
  con.console_printf("ab\ncd\r\x07" "e\b\bf");
  // c lands in column 6, where b left the cursor. After the carriage return e takes column 1, the
  // first backspace returns there, the second cannot move, and f overwrites e.
  EXPECT_EQ(text(), picture({"...ab.....", "f....cd...", "..........", ".........."}));
  EXPECT_EQ(con.console_cursor_x(), 2);
}

TEST_F(TextConsoleTest, BackspaceInColumnOneStays) {
  con.console_goto(1, 2);
  con.console_printf("\bz");
  EXPECT_EQ(text(), picture({"..........", "z.........", "..........", ".........."}));
}

TEST_F(TextConsoleTest, TabAndEscAreGlyphs) {
  con.console_printf("\t\x1b");
  EXPECT_EQ(services.mem.read8(0xB800, 0), 0x09);
  EXPECT_EQ(services.mem.read8(0xB800, 2), 0x1B);
  EXPECT_EQ(con.console_cursor_x(), 3);
}

TEST_F(TextConsoleTest, WrapsAtTheWindowsRightEdgeIntoItsFirstColumn) {
  // Setting a window also homes the cursor, so printing starts at its top-left corner without a
  // goto.
  con.console_window(3, 2, 6, 4);
  con.console_printf("abcdefg");
  EXPECT_EQ(text(), picture({"..........", "..abcd....", "..efg.....", ".........."}));
  EXPECT_EQ(con.console_cursor_x(), 4);
  EXPECT_EQ(con.console_cursor_y(), 2);
}

TEST_F(TextConsoleTest, ScrollsTheWindowOnlyAndBlanksTheNewRowInTheCurrentAttribute) {
  con.console_window(3, 2, 6, 3);
  con.console_printf("ab\r\ncd");
  con.console_set_attribute(0x0F);
  con.console_printf("\r\nef");
  EXPECT_EQ(text(), picture({"..........", "..cd......", "..ef  ....", ".........."}));
  // The two cells after ef were not printed to; their 0Fh comes from the scroll itself.
  EXPECT_EQ(attribute_picture(services.mem, 0, 2, 9, 2), "..wwww....\n");
  EXPECT_EQ(con.console_cursor_y(), 2);
  // Writing the last cell of the bottom row moves on at once, scrolling once more.
  con.console_printf("gh");
  EXPECT_EQ(text(), picture({"..........", "..efgh....", "..    ....", ".........."}));
  EXPECT_EQ(con.console_cursor_x(), 1);
  EXPECT_EQ(con.console_cursor_y(), 2);
}

TEST_F(TextConsoleTest, GotoIsRelativeToTheWindowAndIgnoresPositionsOutsideIt) {
  // The window is 78 - 4 + 1 = 75 columns by 17 rows, so its last cell is column 4 + 75 - 2 = 77,
  // row 5 + 17 - 2 = 20 counted from 0.
  con.console_window(4, 5, 78, 21);
  EXPECT_EQ(services.cursor.column, 3);
  EXPECT_EQ(services.cursor.row, 4);
  con.console_goto(75, 17);
  EXPECT_EQ(services.cursor.column, 77);
  EXPECT_EQ(services.cursor.row, 20);
  // Each pair lies one step outside one edge. Clamping would turn (76, 1) into (75, 1), so the
  // unchanged row 17 shows that the whole move is dropped.
  for (const auto& [column, row] : {std::pair{76, 1}, std::pair{1, 18}, std::pair{0, 1},
                                   std::pair{1, 0}}) {
    con.console_goto(column, row);
    EXPECT_EQ(con.console_cursor_x(), 75);
    EXPECT_EQ(con.console_cursor_y(), 17);
  }
}

TEST_F(TextConsoleTest, ClearBlanksTheWindowInTheCurrentAttributeAndHomesTheCursor) {
  con.console_window(2, 2, 4, 3);
  con.console_goto(2, 2);
  con.console_set_attribute(0x00);
  con.console_clear();
  EXPECT_EQ(text(5, 3), picture({"......", ".   ..", ".   ..", "......"}));
  EXPECT_EQ(attribute_picture(services.mem, 0, 0, 5, 3),
            picture({"......", ".   ..", ".   ..", "......"}));
  EXPECT_EQ(con.console_cursor_x(), 1);
  EXPECT_EQ(con.console_cursor_y(), 1);
}

TEST_F(TextConsoleTest, AWindowOffTheScreenIsRefused) {
  con.console_window(4, 5, 78, 21);
  con.console_window(0, 1, 80, 25);
  con.console_window(1, 1, 81, 25);
  con.console_window(10, 1, 9, 25);
  con.console_goto(75, 17);  // still inside (4, 5, 78, 21)
  // Column 77 needs a left edge of 4, so none of the three refused windows has replaced the first.
  EXPECT_EQ(services.cursor.column, 77);
}

}  // namespace
