/*
 * Runs the pop-up against the scripted copy and checks its menus, the way it gives the screen
 * back, and uninstalling. The fixture paints a patterned screen, and run() types keys and tells
 * whether the pop-up returned or was still waiting when they ran out. Tests of a menu's look use
 * the waiting result, because the menu is then still on the screen. Uninstall tests first call
 * installed(), which puts the records and vectors in place without going through the form.
 */
#include "resident/popup_menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "scripted_copy.h"
#include "../support/screen_picture.h"
#include "tool_screens.h"

namespace {

using test_support::attribute_picture;
using test_support::page_with;
using test_support::ScriptedCopy;
using test_support::ScriptEnded;
using test_support::text_picture;

std::vector<std::uint8_t> page(const platform::Memory& memory) {
  // 80 columns by 25 rows, with a character and an attribute byte for each cell, make 4000 bytes.
  std::vector<std::uint8_t> bytes(4000);
  memory.read_block({0xB800, 0}, bytes);
  return bytes;
}

class PopupTest : public ::testing::Test {
 protected:
  // Replaces the uniform dots of ScriptedCopy, over which a screen restored a few cells off would
  // still look right.
  void SetUp() override {
    // The interrupted program's screen: every cell different, and its cursor mid-screen.
    for (std::uint16_t i = 0; i < 4000; ++i)
      copy.services.mem.write8(0xB800, i, static_cast<std::uint8_t>(i * 13 + 5));
    copy.services.cursor = {33, 12, 0x0607};
  }
  // Runs the pop-up until it returns, or until the keys run out while it waits.
  bool run(std::string_view keys) {
    // Each call starts popup_menu afresh: it doesn't resume a pop-up that an earlier run left
    // waiting, but it does work on the same memory, vectors, files and log.
    copy.services.type(keys);
    try {
      resident::popup_menu(copy.state);
      return true;
    } catch (const ScriptEnded&) {
      // Only the end of the script is caught; another exception still fails the test.
      return false;
    }
  }
  // As the installation leaves it: keyboard, DOS idle and timer hooked, and optionally a trigger
  // interrupt.
  void installed(std::optional<std::uint8_t> trigger) {
    resident::ResidentState state = copy.state.image.resident_state();
    // The old vector is saved before the new one is set, since uninstalling puts back what is
    // recorded here.
    state.set_previous_keyboard_vector(copy.services.dos_get_vector(9));
    copy.services.dos_set_vector(9, copy.state.image.hotkey_handler());
    state.set_previous_idle_vector(copy.services.dos_get_vector(0x28));
    copy.services.dos_set_vector(0x28, copy.state.image.idle_handler());
    state.set_previous_timer_vector(copy.services.dos_get_vector(8));
    copy.services.dos_set_vector(8, copy.state.image.timer_handler());
    if (trigger) {
      copy.state.image.trigger_table().set_interrupt_number(*trigger);
      state.set_trigger_hooked(1);
      state.set_previous_trigger_vector(copy.services.dos_get_vector(*trigger));
      copy.services.dos_set_vector(*trigger, copy.state.image.trigger_handler());
    }
  }
  ScriptedCopy copy;
};

TEST_F(PopupTest, MainMenuOverABlackScreen) {
  // With no keys at all, the pop-up draws its menu and stops at the first wait.
  EXPECT_FALSE(run(""));
  EXPECT_EQ(text_picture(copy.services.mem), tool_screens::main_menu_text());
  EXPECT_EQ(attribute_picture(copy.services.mem), tool_screens::main_menu_attributes(0));
  EXPECT_EQ(copy.services.cursor.column, 0);
  EXPECT_EQ(copy.services.cursor.row, 0);
}

TEST_F(PopupTest, ShowSubmenuOverTheMainMenu) {
  EXPECT_FALSE(run("{Down}{Down}{Enter}"));
  EXPECT_EQ(text_picture(copy.services.mem), tool_screens::show_submenu_text());
  EXPECT_EQ(attribute_picture(copy.services.mem), tool_screens::show_submenu_attributes());
}

TEST_F(PopupTest, UninstallConfirmationWithTheBarOnYes) {
  // Three steps down reach UnInst, item 3 counted from 0.
  EXPECT_FALSE(run("{Down}{Down}{Down}{Enter}"));
  EXPECT_EQ(text_picture(copy.services.mem), tool_screens::confirmation_text());
  EXPECT_EQ(attribute_picture(copy.services.mem), tool_screens::confirmation_attributes());
}

struct LeaveCase {
  const char* name;
  const char* keys;
};

class PopupLeaves : public PopupTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(PopupLeaves, GivesTheScreenAndCursorBackAndDeletesTheSwapFile) {
  // Taken before the pop-up draws. The comparison covers attribute bytes as well as characters.
  const auto before = page(copy.services.mem);
  ASSERT_TRUE(run(GetParam().keys));
  EXPECT_EQ(page(copy.services.mem), before);
  EXPECT_EQ(copy.services.cursor.column, 33);
  EXPECT_EQ(copy.services.cursor.row, 12);
  EXPECT_FALSE(copy.services.files.contains("qxvswap.$$$"));
  // The swap file must be closed as well as deleted, or each pop-up would use up one of DOS's
  // handles.
  EXPECT_TRUE(copy.services.handles.empty());
  // Depth 0 means that each screen put away for a menu or dialog was also taken back.
  EXPECT_EQ(copy.state.swap.swap_depth, 0);
  // A leftover key would show that the pop-up left earlier than the case intends.
  EXPECT_TRUE(copy.services.keys.empty());
}

// Each case ends by leaving the main menu, through its last item or through Esc. In
// through_dump_and_code the first Enter opens Show, the next two open its two items, and three
// Escs in a row then close the second item, the submenu and the main menu.
INSTANTIATE_TEST_SUITE_P(
    Keys, PopupLeaves,
    ::testing::Values(LeaveCase{"exit", "PPPP{Enter}"}, LeaveCase{"esc", "{Esc}"},
                      LeaveCase{"esc_after_moving", "PP{Esc}"},
                      LeaveCase{"through_rip", "{Enter}{Esc}{Esc}"},
                      LeaveCase{"through_find", "P{Enter}{Esc}P{Up}{Esc}"},
                      LeaveCase{"through_dump_and_code", "PP{Enter}{Enter}{Esc}{Down}{Enter}{Esc}{Esc}{Esc}"},
                      LeaveCase{"through_no", "PPP{Enter}{Down}{Enter}{Esc}"},
                      LeaveCase{"through_esc_at_confirmation", "PPP{Enter}{Esc}{Esc}"}),
    [](const auto& test) { return std::string(test.param.name); });

struct ReturnCase {
  const char* name;
  const char* keys;
  int bar;  // the item the main menu's bar stands on when it waits again
};

class PopupReturns : public PopupTest, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(PopupReturns, ToTheMainMenuWithTheBarOnTheItemLeft) {
  EXPECT_FALSE(run(GetParam().keys));
  EXPECT_EQ(text_picture(copy.services.mem), tool_screens::main_menu_text());
  EXPECT_EQ(attribute_picture(copy.services.mem), tool_screens::main_menu_attributes(GetParam().bar));
}

// These scripts stop one step short of leaving, so the main menu is waiting again. In
// uninstall_yes_refused nothing has been hooked, so the vectors don't point to the copy and Yes is
// refused; x then dismisses the message.
INSTANTIATE_TEST_SUITE_P(
    Keys, PopupReturns,
    ::testing::Values(ReturnCase{"rip", "{Enter}{Esc}", 0}, ReturnCase{"find", "P{Enter}{Esc}", 1},
                      ReturnCase{"show", "PP{Enter}{Esc}", 2},
                      ReturnCase{"show_after_code", "PP{Enter}P{Enter}{Esc}{Esc}", 2},
                      ReturnCase{"uninstall_no", "PPP{Enter}P{Enter}", 3},
                      ReturnCase{"uninstall_esc", "PPP{Enter}{Esc}", 3},
                      ReturnCase{"uninstall_yes_refused", "PPP{Enter}{Enter}x", 3}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(PopupTest, AStaleSwapFileIsEmptiedAndRecordZeroIsTheUsersScreen) {
  // Had the old contents stayed in front, the first record would be bytes of 0x41, and leaving
  // would paint those instead of the user's screen.
  copy.services.files["qxvswap.$$$"] = std::vector<std::uint8_t>(12000, 0x41);
  const auto before = page(copy.services.mem);
  ASSERT_TRUE(run("PP{Enter}{Esc}{Esc}"));
  EXPECT_EQ(page(copy.services.mem), before);
}

TEST_F(PopupTest, WithoutASwapFileTheMenusStillWorkAndNoOtherHandleIsTouched) {
  copy.services.fail_create = true;
  copy.services.fail_open = true;
  ASSERT_TRUE(run("PP{Enter}{Enter}{Esc}{Esc}P{Esc}"));
  // When DOS can't create or open a file, it returns an error code where the handle would be.
  // Using that number could seek in, overwrite or close a file of the interrupted program.
  EXPECT_EQ(copy.services.count_calls("seek"), 0u);
  EXPECT_EQ(copy.services.count_calls("read"), 0u);
  EXPECT_EQ(copy.services.count_calls("write"), 0u);
  EXPECT_EQ(copy.services.count_calls("close"), 0u);
  // No screen can come back: the address dialog's frame stays over the main menu's.
  EXPECT_EQ(text_picture(copy.services.mem, 5, 5, 20, 5), "■─────────■─────\n");
  // The cursor comes back even so, which means that its position isn't kept in the swap file.
  EXPECT_EQ(copy.services.cursor.column, 33);
}

TEST_F(PopupTest, AGraphicsModeIsSwitchedToTextModeThreeForGood) {
  copy.services.video_mode = 0x12;
  ASSERT_TRUE(run("{Esc}"));
  // Leaving doesn't set the old mode again, so the program finds itself in text mode.
  EXPECT_EQ(copy.services.video_mode, 3);
  // What comes back is the blank text screen saved right after the switch.
  EXPECT_EQ(text_picture(copy.services.mem), page_with(' ', 0, 0, {}));
  EXPECT_EQ(attribute_picture(copy.services.mem), page_with('.', 0, 0, {}));
}

TEST_F(PopupTest, ADisplayThatRefusesModeThreeGetsNothing) {
  copy.services.video_mode = 0x12;
  copy.services.mode_3_unavailable = true;
  const auto before = page(copy.services.mem);
  // With no keys typed, a wait for one would make run() return false; true shows that the pop-up
  // gave up before its menu.
  ASSERT_TRUE(run(""));
  EXPECT_EQ(page(copy.services.mem), before);
  // The refused mode switch is the single logged call, so no swap file was created either.
  EXPECT_EQ(copy.services.log, std::vector<std::string>{"set mode 3"});
}

TEST_F(PopupTest, YesWithEveryVectorStillOursRestoresThemAndReleasesOnReturn) {
  // Taken before installed(), so these are the vectors that uninstalling has to bring back.
  std::vector<platform::FarAddress> before;
  for (int n = 0; n < 256; ++n) before.push_back(copy.services.dos_get_vector(static_cast<std::uint8_t>(n)));
  installed(0x21);
  // Yes, a key for the outcome, then the main menu is still there with the bar on UnInst; Esc
  // leaves.
  EXPECT_FALSE(run("PPP{Enter}{Enter}"));
  EXPECT_EQ(text_picture(copy.services.mem, 13, 8, 63, 9),
            "Uninstalled: MEMSNAT is gone when you leave.       \n"
            "(Any key)                                          \n");
  ASSERT_TRUE(run("x{Esc}"));
  // Going through all 256 also catches a vector that was changed by mistake.
  for (int n = 0; n < 256; ++n)
    EXPECT_EQ(copy.services.dos_get_vector(static_cast<std::uint8_t>(n)), before[static_cast<std::size_t>(n)]) << n;
  EXPECT_TRUE(copy.state.image.release_on_return());
  // The block is released by the handler on its way out, not while the pop-up still runs.
  EXPECT_TRUE(copy.services.released.empty());
}

TEST_F(PopupTest, YesWithoutATriggerRestoresTheOtherVectorsOnly) {
  // Read before installing, while the vector is still the original.
  const auto keyboard = copy.services.dos_get_vector(9);
  installed(std::nullopt);
  copy.state.image.trigger_table().set_interrupt_number(0x21);  // typed, but not given
  ASSERT_TRUE(run("PPP{Enter}{Enter}x{Esc}"));
  EXPECT_EQ(copy.services.dos_get_vector(9), keyboard);
  // With a trigger it would be four and four. The number in the table doesn't count; the
  // trigger_hooked record, still 0, decides.
  EXPECT_EQ(copy.services.count_calls("set vector"), 3u + 3u);  // installed + restored
  EXPECT_TRUE(copy.state.image.release_on_return());
}

struct RefusalCase {
  const char* name;
  // Empty means that no trigger is installed, not that the trigger is interrupt 0.
  std::optional<std::uint8_t> trigger;
  std::optional<std::uint8_t> taken_over;  // the vector another program hooked after us
  const char* says;                        // why, in the box after Yes
};

class UninstallRefuses : public PopupTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(UninstallRefuses, WhenAVectorIsNoLongerOurs) {
  installed(GetParam().trigger);
  // A foreign address in one vector is enough to stop the uninstall.
  if (GetParam().taken_over) copy.services.dos_set_vector(*GetParam().taken_over, {0x2345, 0x0010});
  // Taken after the takeover: a refusal must leave the vectors exactly so, including those that
  // are still the copy's own. Restoring just some of them would leave the tool half hooked.
  std::vector<platform::FarAddress> before;
  for (int n = 0; n < 256; ++n) before.push_back(copy.services.dos_get_vector(static_cast<std::uint8_t>(n)));
  EXPECT_FALSE(run("PPP{Enter}{Enter}"));
  // A find result of 0 means that the row starts with the message; the row itself is padded with
  // spaces up to column 63.
  EXPECT_EQ(text_picture(copy.services.mem, 13, 8, 63, 8).find(GetParam().says), 0u)
      << text_picture(copy.services.mem, 13, 8, 63, 8);
  ASSERT_TRUE(run("x{Esc}"));
  for (int n = 0; n < 256; ++n)
    EXPECT_EQ(copy.services.dos_get_vector(static_cast<std::uint8_t>(n)), before[static_cast<std::size_t>(n)]);
  // The block must stay allocated, because vectors still lead into it; freeing it would send
  // interrupts into memory that DOS may give to another program.
  EXPECT_FALSE(copy.state.image.release_on_return());
}

// The last two cases have no other program involved. With the trigger on 9, installed() hooks the
// keyboard first and then puts the trigger handler over it, so vector 9 no longer holds the hotkey
// handler. The message names the tool's own trigger instead of blaming another program. The timer
// case has no trigger, which shows that the timer vector is checked without one too.
INSTANTIATE_TEST_SUITE_P(
    Vectors, UninstallRefuses,
    ::testing::Values(
        RefusalCase{"keyboard_hooked_again", 0x21, 9, "Not uninstalled: another program hooked int 09h."},
        RefusalCase{"trigger_hooked_again", 0x21, 0x21, "Not uninstalled: another program hooked int 21h."},
        RefusalCase{"dos_idle_hooked_again", 0x21, 0x28, "Not uninstalled: another program hooked int 28h."},
        RefusalCase{"timer_hooked_again", std::nullopt, 8, "Not uninstalled: another program hooked int 08h."},
        // With the trigger on 09h the keyboard vector is the trigger handler.
        RefusalCase{"trigger_on_keyboard", 9, std::nullopt, "Not uninstalled: its own trigger holds int 09h."},
        // With the trigger on 28h the idle vector is the trigger handler.
        RefusalCase{"trigger_on_dos_idle", 0x28, std::nullopt, "Not uninstalled: its own trigger holds int 28h."}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
