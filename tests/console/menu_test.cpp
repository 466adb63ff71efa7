/*
 * Drives the menu with scripted keys and checks the item returned and the bar left on the screen.
 * The menu works in screen rows: the bar moves by a step between the top row and the top plus a
 * span, and the result is the bar's distance from the top divided by the step. The remaining cases
 * check the bar's colours and the key reader that tells the arrows from letters.
 */
#include "console/menu.h"

#include <gtest/gtest.h>

#include "console/keys.h"
#include "../support/scripted_services.h"
#include "../support/screen_picture.h"

namespace {

using test_support::attribute_picture;
using test_support::page_with;
using test_support::ScriptedServices;

// The entry item is an index, not a row. A result of 27 is the code of Esc, which lies outside
// this menu's items 0 to 4.
struct MenuCase {
  const char* name;
  const char* keys;
  int entry_item;
  int result;
};

class MenuSelect : public ::testing::TestWithParam<MenuCase> {};

// The pop-up's main menu: five items two rows apart, bar 14 cells wide from column 6.
constexpr console::MenuGeometry main_menu{6, 6, 8, 14, 2};

TEST_P(MenuSelect, ReturnsTheChosenItem) {
  ScriptedServices services;
  services.type(GetParam().keys);
  EXPECT_EQ(console::menu_select(services, main_menu, GetParam().entry_item), GetParam().result);
  // Keys left over would mean that the menu returned before the Enter or Esc at the end of the
  // script.
  EXPECT_TRUE(services.keys.empty());
}

// Extended keys arrive as their scan code, and those of Up and Down, 48h and 50h, equal the
// letters H and P. Capitals therefore move the bar while small h and p are ignored. The bar stops
// at both ends and does not wrap.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuSelect,
    ::testing::Values(MenuCase{"enter_at_once", "{Enter}", 0, 0},
                      MenuCase{"down_twice", "{Down}{Down}{Enter}", 0, 2},
                      MenuCase{"capital_p_is_down", "PP{Enter}", 0, 2},
                      MenuCase{"capital_h_is_up", "{Down}{Down}H{Enter}", 0, 1},
                      MenuCase{"up_on_first_stays", "{Up}{Up}{Enter}", 0, 0},
                      MenuCase{"down_on_last_stays", "{Down}{Down}{Down}{Down}{Down}{Down}{Enter}", 0, 4},
                      MenuCase{"starts_on_entry_item", "{Up}{Enter}", 3, 2},
                      MenuCase{"esc_anywhere", "{Down}{Esc}", 0, 27},
                      MenuCase{"other_keys_ignored", "{F1}{Home}{PgDn}{Left}hpx {Tab}{Enter}", 1, 1}),
    [](const auto& test) { return std::string(test.param.name); });

// The bar goes from row 6 to 8, to 10 and back to 8, and (8 - 6) / 2 gives item 1.
TEST(MenuSelectBar, LeavesTheBarOnTheChosenRowAndRestsTheRowsItLeft) {
  ScriptedServices services;
  services.fill_screen('.', 0x07);
  services.type("{Down}{Down}{Up}{Enter}");
  EXPECT_EQ(console::menu_select(services, 6, 6, 8, 14, 6, 2), 1);
  // Rows 6 and 10 were left by the bar: light blue over its whole width; row 8 keeps the bar.
  EXPECT_EQ(attribute_picture(services.mem),
            page_with('.', 6, 6,
                      {"bbbbbbbbbbbbbb", "..............", "HHHHHHHHHHHHHH", "..............",
                       "bbbbbbbbbbbbbb"}));
}

TEST(MenuSelectBar, AnEntryRowOutsideTheMenuIsPaintedWhereItIs) {
  ScriptedServices services;
  services.fill_screen('.', 0x07);
  services.type("{Down}{Enter}");
  // Row 20 is past top + span: Down does nothing there, and the index counts from top.
  EXPECT_EQ(console::menu_select(services, 13, 8, 1, 4, 20, 1), 12);
  EXPECT_EQ(attribute_picture(services.mem), page_with('.', 13, 20, {"HHHH"}));
}

// The last argument picks the text colour: 1 gives 9, light blue, and 0 gives 15, white, so
// background 3 becomes 3 * 16 + 15 = 3Fh.
TEST(MenuSelectBar, PaintBarTakesTheBackgroundModulo256) {
  ScriptedServices services;
  console::paint_bar(services.mem, 0, 0, 2, 19, 1);   // 19 * 16 + 9 = 313 -> 39h
  console::paint_bar(services.mem, 2, 0, 1, 3, 0);    // white on cyan
  EXPECT_EQ(services.mem.read8(0xB800, 1), 0x39);
  EXPECT_EQ(services.mem.read8(0xB800, 3), 0x39);
  EXPECT_EQ(services.mem.read8(0xB800, 5), 0x3F);
}

// The low byte is returned unless it is zero, and then the high byte: 1E61h gives 'a', 4800h gives
// 48h. Esc carries a character code, so it comes back as 1Bh and not as its scan code.
TEST(ReadKey, GivesTheAsciiCodeOrTheScanCodeOfAnExtendedKey) {
  ScriptedServices services;
  services.keys = {0x1E61, 0x4800, 0x3B00, 0x011B};
  EXPECT_EQ(console::read_key(services), 'a');
  EXPECT_EQ(console::read_key(services), console::key::up);
  EXPECT_EQ(console::read_key(services), 0x3B);
  EXPECT_EQ(console::read_key(services), console::key::esc);
}

}  // namespace
