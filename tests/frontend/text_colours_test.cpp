// Attribute bytes as terminal colours, on terminals with 16, 8 and no colours.
#include <gtest/gtest.h>

#include "frontend/text_colours.h"

using frontend::CellStyle;
using frontend::TextColours;
using Depth = frontend::TextColours::Depth;

namespace {
// Terminal colour numbers (red, green, blue order; +8 bright).
constexpr short black = 0, red = 1, blue = 4, cyan = 6, grey = 7, yellow = 11, white = 15;
}  // namespace

// In the cases of this test both numbers count: the same 8 colours give eight with 256 pairs but
// none with 64.
TEST(TextColours, DepthFollowsWhatTheTerminalOffers) {
  EXPECT_EQ(TextColours::depth_for(256, 65536), Depth::sixteen);
  EXPECT_EQ(TextColours::depth_for(16, 256), Depth::sixteen);
  EXPECT_EQ(TextColours::depth_for(8, 64), Depth::none);  // pair 0 is not ours: 64 are too few
  EXPECT_EQ(TextColours::depth_for(8, 256), Depth::eight);
  EXPECT_EQ(TextColours::depth_for(0, 0), Depth::none);
}

// An attribute holds the foreground in bits 0-3, the background in bits 4-6 and blink in bit 7.
// Its colour bits run blue, green, red, so red and blue swap places: 0x1E has background 1, which
// becomes 4, and foreground 14 (8 + 6), which becomes 8 + 3 = 11. With eight colours the 8 turns
// into bold and 3 remains.
TEST(TextColours, AttributesPickPairsOfTheRightColours) {
  struct Case {
    std::uint8_t attribute;
    Depth depth;
    short foreground;
    short background;
    bool bold;
    bool blink;
  };
  const Case cases[] = {
      {0x07, Depth::sixteen, grey, black, false, false},
      {0x1E, Depth::sixteen, yellow, blue, false, false},  // yellow on blue
      {0x3F, Depth::sixteen, white, cyan, false, false},
      {0xC4, Depth::sixteen, red, red, false, true},       // blink, red on red
      {0x1E, Depth::eight, 3, blue, true, false},          // bright by bold
      {0x8F, Depth::eight, grey, black, true, true},
  };
  for (const Case& c : cases) {
    const TextColours colours(c.depth);
    const CellStyle style = colours.style(c.attribute);
    // Pair 0 is the terminal's own default in curses, so the numbers run from 1 up to and
    // including pair_count(); the asserts stop the test before pair_colours() gets a number
    // outside that range.
    ASSERT_GE(style.pair, 1);
    ASSERT_LE(style.pair, colours.pair_count());
    const frontend::PairColours pair = colours.pair_colours(style.pair);
    // The braces widen the byte to int, so a failure prints a number and not a character.
    EXPECT_EQ(pair.foreground, c.foreground) << int{c.attribute};
    EXPECT_EQ(pair.background, c.background) << int{c.attribute};
    EXPECT_EQ(style.bold, c.bold) << int{c.attribute};
    EXPECT_EQ(style.blink, c.blink) << int{c.attribute};
  }
}

// Every style here stays on pair 0: 0x70 (background 7) sets the last flag, and the bright
// foreground of 0x0F sets bold.
TEST(TextColours, WithoutColoursLightBackgroundsAreReverse) {
  const TextColours colours(Depth::none);
  EXPECT_EQ(colours.style(0x07), (CellStyle{0, false, false, false}));
  EXPECT_EQ(colours.style(0x70), (CellStyle{0, false, false, true}));
  EXPECT_EQ(colours.style(0x0F), (CellStyle{0, true, false, false}));
}
