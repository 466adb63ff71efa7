/*
 * Draws frames into the scripted screen memory and compares the result with pictures of the page,
 * one for characters and one for attributes. The setup fills the page with dots first, so a cell
 * that a frame should not touch shows up if it changes. The remaining cases check colour
 * arithmetic and a shadow that falls off the left edge.
 */
#include "console/frame.h"

#include <gtest/gtest.h>

#include "../support/scripted_services.h"
#include "../support/screen_picture.h"

namespace {

using test_support::attribute_picture;
using test_support::page_with;
using test_support::picture;
using test_support::text_picture;

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override { services.fill_screen('.', 0x07); }
  test_support::ScriptedServices services;
};

TEST_F(FrameTest, InstallerFrameWithBorderCornersAndShadow) {
  // The corners are given as column, row, column, row, both ends included: columns 3 to 13 and
  // rows 5 to 17.
  console::draw_frame(services.mem, 3, 5, 13, 17, 11, 9, 0);
  EXPECT_EQ(text_picture(services.mem),
            page_with('.', 0, 5,
                      {"...■─────────■",
                       "...│         │",
                       "...│         │",
                       "...│         │",
                       "...│         │",
                       "...│         │",
                       "...│         │",
                       "...│         │",
                       "...│         │",
                       "...│         │",
                       "...│         │",
                       "...│         │",
                       "...■─────────■"}));
  // Only the corners take colour 11; the sides and the inside take 9. The shadow changes
  // attributes but no characters: it fills column 2 from row 6 to row 18, and row 18 as far as
  // column 11, two short of the frame's right edge.
  EXPECT_EQ(attribute_picture(services.mem),
            page_with('.', 0, 5,
                      {"...cbbbbbbbbbc",
                       "..sbbbbbbbbbbb",
                       "..sbbbbbbbbbbb",
                       "..sbbbbbbbbbbb",
                       "..sbbbbbbbbbbb",
                       "..sbbbbbbbbbbb",
                       "..sbbbbbbbbbbb",
                       "..sbbbbbbbbbbb",
                       "..sbbbbbbbbbbb",
                       "..sbbbbbbbbbbb",
                       "..sbbbbbbbbbbb",
                       "..sbbbbbbbbbbb",
                       "..scbbbbbbbbbc",
                       "..ssssssssss"}));
}

// With background 17 the corner is 17 * 16 + 11 = 283, stored as 1Bh. An attribute is the odd byte
// of its cell, hence the + 1.
TEST_F(FrameTest, ColoursAreBackgroundTimesSixteenPlusColourModulo256) {
  console::draw_frame(services.mem, 2, 2, 4, 4, 11, 9, 17);
  EXPECT_EQ(services.mem.read8(0xB800, (2 * 80 + 2) * 2 + 1), 0x1B);  // corner: 283 & FFh
  EXPECT_EQ(services.mem.read8(0xB800, (3 * 80 + 3) * 2 + 1), 0x19);  // fill: 281 & FFh
}

TEST_F(FrameTest, ShadowColumnOfAFrameAtColumnZeroLandsInTheRowAbove) {
  // Coordinates are not checked: column -1 of a row is the last cell of the row before it.
  console::draw_frame(services.mem, 0, 2, 3, 4, 11, 9, 0);
  // Row 3, column -1 is cell 3 * 80 - 1 = 239, which is row 2, column 79. The shadow of rows 3 to
  // 5 therefore shows in rows 2 to 4.
  EXPECT_EQ(attribute_picture(services.mem, 79, 1, 79, 4), picture({".", "s", "s", "s"}));
}

}  // namespace
