// The status line's messages go away after a few seconds, and the screen's place in terminals of
// every size.
#include <gtest/gtest.h>

#include "frontend/screen_layout.h"
#include "frontend/status_line.h"

namespace {

using frontend::StatusLine;

TEST(StatusLine, AMessageLastsAFewSecondsAndTheHelpComesBack) {
  StatusLine line("help");
  const StatusLine::Clock::time_point start{};
  EXPECT_EQ(line.text(start), "help");
  line.show("snapshot written", start);
  EXPECT_EQ(line.text(start + std::chrono::seconds(4)), "snapshot written");
  EXPECT_EQ(line.text(start + StatusLine::message_lifetime), "help");
  EXPECT_FALSE(line.message(start + StatusLine::message_lifetime).has_value());
  // A later message takes the place of the one before and lasts from its own start.
  line.show("first", start);
  line.show("second", start + std::chrono::seconds(3));
  EXPECT_EQ(line.text(start + std::chrono::seconds(7)), "second");
}

TEST(StatusLine, ThePopupsContextStandsInForTheHelpWhileItLasts) {
  StatusLine line("help");
  const StatusLine::Clock::time_point start{};
  line.set_context("pop-up over CS:IP 0B2C:0123");
  EXPECT_EQ(line.text(start), "pop-up over CS:IP 0B2C:0123");
  line.show("snapshot written", start);
  EXPECT_EQ(line.text(start), "snapshot written");
  EXPECT_EQ(line.text(start + StatusLine::message_lifetime), "pop-up over CS:IP 0B2C:0123");
  line.set_context("");
  EXPECT_EQ(line.text(start + StatusLine::message_lifetime), "help");
}

TEST(ScreenLayout, FitsTheScreenToTheTerminal) {
  const struct {
    int rows, columns;
    int top, left, shown_rows, shown_columns;
    bool cropped, own_row;
    int status_row;
  } cases[] = {
      {26, 80, 0, 0, 25, 80, false, true, 25},    // exactly room for the status line
      {25, 80, 0, 0, 25, 80, false, false, 24},   // none: messages cover the last row
      {30, 100, 2, 10, 25, 80, false, true, 27},  // centred together with the status line
      {31, 81, 2, 0, 25, 80, false, true, 27},    // odd spare cells: the extra one after
      {20, 60, 0, 0, 20, 60, true, false, 19},    // cut at the right and the bottom
      {40, 60, 7, 0, 25, 60, true, true, 32},     // narrow but tall
  };
  for (const auto& c : cases) {
    const frontend::ScreenLayout layout = frontend::screen_layout(c.rows, c.columns);
    const std::string name = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    EXPECT_EQ(layout.top, c.top) << name;
    EXPECT_EQ(layout.left, c.left) << name;
    EXPECT_EQ(layout.rows, c.shown_rows) << name;
    EXPECT_EQ(layout.columns, c.shown_columns) << name;
    EXPECT_EQ(layout.cropped, c.cropped) << name;
    EXPECT_EQ(layout.status_own_row, c.own_row) << name;
    EXPECT_EQ(layout.status_row, c.status_row) << name;
    EXPECT_EQ(layout.status_width, c.columns) << name;
  }
}

TEST(ScreenLayout, TheCutIsToldInWordsThatFitTheWidth) {
  const struct {
    int rows, columns;
    const char* message;
  } cases[] = {
      {20, 60, "60x20 terminal: the 80x25 screen is cut off"},
      {24, 80, "80x24 terminal: the 80x25 screen is cut off"},
      {25, 30, "30x25: screen cut off"},
      {25, 16, "screen cut off"},
      {25, 6, "screen"},
  };
  for (const auto& c : cases) {
    const std::string message = frontend::cropped_message(c.rows, c.columns);
    EXPECT_EQ(message, c.message) << c.columns << "x" << c.rows;
    EXPECT_LE(static_cast<int>(message.size()), c.columns);
  }
}

}  // namespace
