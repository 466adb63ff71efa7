/*
 * Feeds scripted keys to input_line and checks what ends up in the line buffer together with what
 * is echoed on the screen. The scripted services supply both the key queue and the screen memory
 * that the text console writes to. Keys, cursor and capacity must therefore be set before the
 * call, which reads until Enter.
 */
#include "console/line_input.h"

#include <gtest/gtest.h>

#include "console/text_console.h"
#include "../support/scripted_services.h"
#include "../support/screen_picture.h"

namespace {

using test_support::ScriptedServices;

// The capacity counts the closing zero byte, so 5 leaves room for four characters and 1 for none.
struct InputCase {
  const char* name;
  std::uint8_t capacity;
  const char* keys;
  std::string text;  // what the buffer holds
  std::string shown; // the row on screen from the start of the field, 8 cells
};

class InputLine : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputLine, StoresAndEchoesWhatItAccepts) {
  ScriptedServices services;
  services.fill_screen('.', 0x07);
  console::TextConsole con{services};
  console::LineBuffer buffer;
  // A filler other than zero proves that the zero byte checked below was written by input_line and
  // was not there already.
  buffer.bytes.fill(0xAA);
  buffer.set_capacity(GetParam().capacity);
  services.type(GetParam().keys);
  // The console counts columns and rows from 1, the pictures from 0: column 3, row 1 is the cell
  // at 2, 0 where the compared picture starts.
  con.console_goto(3, 1);
  console::input_line(con, services, buffer);
  EXPECT_EQ(buffer.text(), GetParam().text);
  EXPECT_EQ(buffer.length(), GetParam().text.size());
  // The text starts at index 2 of the buffer, so the byte behind "12ab" is at index 6.
  EXPECT_EQ(buffer.bytes[2 + GetParam().text.size()], 0) << "zero byte behind the text";
  EXPECT_EQ(test_support::text_picture(services.mem, 2, 0, 9, 0), GetParam().shown + "\n");
  // An empty queue shows that reading went on through the dropped characters up to Enter.
  EXPECT_TRUE(services.keys.empty());
}

// A character beyond the capacity is neither stored nor echoed, yet editing goes on: after "12345"
// a Backspace removes the 4, not the 5, and blanks its cell. Backspace on an empty line must not
// move left of the field.
INSTANTIATE_TEST_SUITE_P(
    Keys, InputLine,
    ::testing::Values(
        InputCase{"enter_at_once", 5, "{Enter}", "", "........"},
        InputCase{"four_of_five", 5, "12ab{Enter}", "12ab", "12ab...."},
        InputCase{"fifth_is_dropped", 5, "12345{Enter}", "1234", "1234...."},
        InputCase{"backspace_after_full", 5, "12345{Backspace}{Enter}", "123", "123 ...."},
        InputCase{"backspace_then_new", 5, "1234{Backspace}x{Enter}", "123x", "123x...."},
        InputCase{"backspace_on_empty", 5, "{Backspace}{Backspace}7{Enter}", "7", "7......."},
        InputCase{"tab_and_extended_ignored", 5, "{Tab}{Up}{F1}{Home}{End}9{Enter}", "9", "9......."},
        InputCase{"esc_is_a_character", 5, "1{Esc}2{Enter}", "1\x1b" "2", "1←2....."},
        InputCase{"capacity_three", 3, "1c8{Enter}", "1c", "1c......"},
        InputCase{"capacity_one_takes_nothing", 1, "abc{Enter}", "", "........"},
        InputCase{"file_name", 48, "out.asm{Enter}", "out.asm", "out.asm."}),
    [](const auto& test) { return std::string(test.param.name); });

// Each key word holds the scan code in its high byte and the character in its low byte, so 240Ah
// is a line feed. The line feed keeps the column, which is why b lands in the second column of the
// next row.
TEST(InputLineEcho, EchoesInTheConsoleColourAndActsOnLineFeed) {
  ScriptedServices services;
  services.fill_screen('.', 0x07);
  console::TextConsole con{services};
  con.console_set_attribute(0x3F);
  console::LineBuffer buffer;
  buffer.set_capacity(5);
  // Ctrl+J is a character of the text; echoing it moves the cursor down a row.
  services.keys = {0x1E61, 0x240A, 0x3062, 0x1C0D};
  con.console_goto(1, 1);
  console::input_line(con, services, buffer);
  EXPECT_EQ(buffer.text(), "a\nb");
  EXPECT_EQ(test_support::text_picture(services.mem, 0, 0, 3, 1), "a...\n.b..\n");
  EXPECT_EQ(test_support::attribute_picture(services.mem, 0, 0, 3, 1), "H...\n.H..\n");
}

// The capacity is a byte set by the caller and may claim more than the array holds; the array's
// size is then the limit. The hundred typed characters must outnumber the buffer's room for the
// test to reach that limit.
TEST(InputLineBounds, ACapacityBeyondTheBufferStopsAtItsEnd) {
  ScriptedServices services;
  console::TextConsole con{services};
  console::LineBuffer buffer;
  buffer.set_capacity(255);
  services.type(std::string(100, 'x') + "{Enter}");
  console::input_line(con, services, buffer);
  EXPECT_EQ(buffer.length(), console::LineBuffer::max_capacity - 1);
  // The closing zero takes the very last byte of the array, so one more character would write past
  // it.
  EXPECT_EQ(buffer.bytes.back(), 0);
}

}  // namespace
