/*
 * Drives the installer form with scripted keys over a copy of the image in scripted memory, and
 * judges it by the screen, the image's records and the interrupt vectors. run() returns when the
 * form ends, through Esc in the menu or through loading. If the keys run out first, ScriptEnded
 * leaves the form and the test looks at the screen and records as they stood. The bar starts on AX
 * at position 0, passes the nine registers, and reaches INT at 9 and the load item at 10.
 */
#include "resident/installer_form.h"

#include <gtest/gtest.h>

#include "scripted_copy.h"
#include "../support/screen_picture.h"
#include "tool_screens.h"

namespace {

using resident::Register;
using test_support::attribute_picture;
using test_support::page_with;
using test_support::ScriptedCopy;
using test_support::text_picture;

class InstallerFormTest : public ::testing::Test {
 protected:
  resident::InstallerOutcome run(std::string_view keys) {
    copy.services.type(keys);
    return resident::installer_form(copy.state);
  }
  platform::FarAddress vector(std::uint8_t n) { return copy.services.dos_get_vector(n); }
  // Mirrors how ScriptedCopy fills the vectors, so the two must change together: interrupt 9
  // points to F000:0024 and 21h to F000:0084.
  static platform::FarAddress original(std::uint8_t n) {
    return {0xF000, static_cast<std::uint16_t>(n * 4)};
  }
  ScriptedCopy copy;
};

TEST_F(InstallerFormTest, LaysOutTheFormOverTheScreen) {
  const auto outcome = run("{Esc}");
  EXPECT_FALSE(outcome.stay_resident);
  EXPECT_EQ(outcome.exit_status, 27);
  // The coordinates are column, then row: the expected text starts at column 3 of row 5, the
  // expected attributes one column further left.
  EXPECT_EQ(text_picture(copy.services.mem), page_with('.', 3, 5, tool_screens::form_text));
  EXPECT_EQ(attribute_picture(copy.services.mem),
            page_with('.', 2, 5, tool_screens::form_attributes));
  // The cursor waits at the top left while the menu runs; Esc leaves everything as it is.
  EXPECT_EQ(copy.services.cursor.column, 0);
  EXPECT_EQ(copy.services.cursor.row, 0);
  // ScriptedCopy clears the log after placing its own 256 vectors, so zero means that the form set
  // none.
  EXPECT_EQ(copy.services.count_calls("set vector"), 0u);
}

TEST_F(InstallerFormTest, AFieldIsEditedInWhiteOnCyan) {
  // The keys run out while the INT= field is being typed into.
  EXPECT_THROW(run("{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Enter}4"),
               test_support::ScriptEnded);
  // Registers take rows 6 to 14, which puts INT at row 15. Columns 4 to 12 hold the label and its
  // field.
  EXPECT_EQ(text_picture(copy.services.mem, 4, 15, 12, 15), "INT=4    \n");
  EXPECT_EQ(attribute_picture(copy.services.mem, 4, 14, 12, 15), "bbbbbbbbb\nHHHHHHHHH\n");
  // The label fills columns 4 to 7, the field starts at 8, and one typed character moves the
  // cursor to 9.
  EXPECT_EQ(copy.services.cursor.column, 9);
  EXPECT_EQ(copy.services.cursor.row, 15);
}

TEST_F(InstallerFormTest, TypedValuesStayVisibleWhenTheBarMovesOn) {
  EXPECT_THROW(run("{Enter}12ab{Enter}{Down}"), test_support::ScriptEnded);
  // The digits are echoed in the case they were typed in.
  EXPECT_EQ(text_picture(copy.services.mem, 4, 6, 12, 7), "AX=12ab  \nBX=      \n");
  EXPECT_EQ(attribute_picture(copy.services.mem, 4, 6, 12, 7), "bbbbbbbbb\nHHHHHHHHH\n");
}

struct FormCase {
  const char* name;
  const char* keys;
  std::vector<std::pair<Register, std::uint16_t>> enabled;  // every other condition stays off
  // Sixteen bits wide, as a negative entry is kept whole: -8 is stored as 0xFFF8.
  std::uint16_t interrupt_number;
  // Tells an entered interrupt 0 from no interrupt at all, since the number is 0 in both cases.
  std::uint16_t trigger_given;
};

// The parameter comes in through WithParamInterface because the fixture already derives from Test;
// TestWithParam would bring in a second Test base.
class InstallerFormEntries : public InstallerFormTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(InstallerFormEntries, FillTheTriggerTable) {
  // Leave with Esc from wherever the bar stands: nothing is installed, the table is filled.
  EXPECT_EQ(run(std::string(GetParam().keys) + "{Esc}").exit_status, 27);
  const resident::TriggerTable table = copy.state.image.trigger_table();
  for (int r = 0; r < resident::register_count; ++r) {
    // Registers that the case doesn't list are expected to be zero, so a value stored under the
    // wrong register fails as well.
    resident::RegisterCondition expected{};
    for (const auto& [reg, value] : GetParam().enabled)
      if (static_cast<int>(reg) == r) expected = {1, value};
    EXPECT_EQ(table.condition(static_cast<Register>(r)), expected) << "register " << r;
  }
  EXPECT_EQ(table.interrupt_number(), GetParam().interrupt_number);
  EXPECT_EQ(table.trigger_given(), GetParam().trigger_given);
  // Keys left over would mean that the form ended before the case had played out.
  EXPECT_TRUE(copy.services.keys.empty());
}

// Entries are hexadecimal, and the bar stays on a field after Enter, so a single P reaches the
// next one. PPPH goes to DX and back to CX. A register takes four characters, so 123456 gives
// 0x1234; INT takes two, so 123 gives 0x12. The sign counts as a character, and -1 wraps to
// 0xFFFF. Esc inside a field ends the number but not the editing: 1, Esc, 2, Enter stores 1. INT
// refuses 8 and 1C in either spelling, yet takes -8, because 0xFFF8 is a different value.
INSTANTIATE_TEST_SUITE_P(
    Keys, InstallerFormEntries,
    ::testing::Values(
        FormCase{"nothing", "", {}, 0, 0},
        FormCase{"empty_field_enables_zero", "{Enter}{Enter}", {{Register::ax, 0}}, 0, 0},
        FormCase{"hex_value", "{Down}{Enter}b800{Enter}", {{Register::bx, 0xB800}}, 0, 0},
        FormCase{"fifth_character_dropped", "{Enter}123456{Enter}", {{Register::ax, 0x1234}}, 0, 0},
        FormCase{"last_edit_counts", "{Enter}1{Enter}{Enter}2{Enter}", {{Register::ax, 2}}, 0, 0},
        FormCase{"negative", "PPPPPPPP{Enter}-1{Enter}", {{Register::ds, 0xFFFF}}, 0, 0},
        FormCase{"esc_ends_the_number", "PPPPPPP{Enter}1{Esc}2{Enter}", {{Register::es, 1}}, 0, 0},
        FormCase{"capital_letters_move_the_bar", "PPPH{Enter}7{Enter}", {{Register::cx, 7}}, 0, 0},
        FormCase{"all_nine",
                 "{Enter}1{Enter}P{Enter}2{Enter}P{Enter}3{Enter}P{Enter}4{Enter}P{Enter}5{Enter}"
                 "P{Enter}6{Enter}P{Enter}7{Enter}P{Enter}8{Enter}P{Enter}9{Enter}",
                 {{Register::ax, 1}, {Register::bx, 2}, {Register::cx, 3}, {Register::dx, 4},
                  {Register::si, 5}, {Register::di, 6}, {Register::bp, 7}, {Register::es, 8},
                  {Register::ds, 9}},
                 0, 0},
        FormCase{"int_21", "PPPPPPPPP{Enter}21{Enter}", {}, 0x21, 1},
        FormCase{"int_empty_is_zero", "PPPPPPPPP{Enter}{Enter}", {}, 0, 1},
        FormCase{"int_two_characters_only", "PPPPPPPPP{Enter}123{Enter}", {}, 0x12, 1},
        FormCase{"int_refuses_1c_and_08", "PPPPPPPPP{Enter}1c{Enter}1C{Enter}08{Enter}8{Enter}9{Enter}",
                 {}, 9, 1},
        FormCase{"int_minus_8_is_accepted", "PPPPPPPPP{Enter}-8{Enter}", {}, 0xFFF8, 1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(InstallerFormTest, RefusedInterruptBlanksTheFieldAndAsksAgain) {
  // ScriptEnded shows that the form was still waiting for a key after the refusal.
  EXPECT_THROW(run("PPPPPPPPP{Enter}1c{Enter}"), test_support::ScriptEnded);
  EXPECT_EQ(text_picture(copy.services.mem, 4, 15, 12, 15), "INT=     \n");
  EXPECT_EQ(copy.services.cursor.column, 8) << "back at the start of the field";
  // The refused number must not count as given, or loading would hook it.
  EXPECT_EQ(copy.state.image.trigger_table().trigger_given(), 0);
}

TEST_F(InstallerFormTest, LoadWithoutTriggerHooksTheKeyboardDosIdleAndTimer) {
  // Ten steps take the bar from AX past INT to the load item, with no field edited on the way.
  const auto outcome = run("PPPPPPPPPP{Enter}");
  EXPECT_TRUE(outcome.stay_resident);
  EXPECT_EQ(outcome.exit_status, 0);
  const resident::ResidentState state = copy.state.image.resident_state();
  EXPECT_EQ(state.indos_flag(), test_support::ScriptedServices::indos_flag);
  // The old vector has to be read before the new one is set; otherwise the handler would chain to
  // itself.
  EXPECT_EQ(state.previous_keyboard_vector(), original(9));
  EXPECT_EQ(vector(9), copy.state.image.hotkey_handler());
  EXPECT_EQ(state.previous_idle_vector(), original(0x28));
  EXPECT_EQ(vector(0x28), copy.state.image.idle_handler());
  EXPECT_EQ(state.previous_timer_vector(), original(8));
  EXPECT_EQ(vector(8), copy.state.image.timer_handler());
  // The log compared below has vector numbers in decimal, so 40 is 28h. It must match entry for
  // entry: three vectors, then the message.
  EXPECT_EQ(state.trigger_hooked(), 0);
  // The last call says so on the command line.
  EXPECT_EQ(copy.services.log,
            (std::vector<std::string>{"set vector 9", "set vector 40", "set vector 8", "write bytes 1 51"}));
}

TEST_F(InstallerFormTest, LoadWithTriggerHooksBothAndKeepsThePreviousVectors) {
  const auto outcome = run("PPPPPPPPP{Enter}21{Enter}P{Enter}");
  EXPECT_TRUE(outcome.stay_resident);
  const resident::ResidentState state = copy.state.image.resident_state();
  EXPECT_EQ(state.trigger_hooked(), 1);
  EXPECT_EQ(state.previous_trigger_vector(), original(0x21));
  EXPECT_EQ(vector(0x21), copy.state.image.trigger_handler());
  EXPECT_EQ(vector(9), copy.state.image.hotkey_handler());
  // The handler's address lies in the copy's own segment, so the vector leads into the block that
  // stays resident.
  EXPECT_EQ(copy.state.image.hotkey_handler().segment, ScriptedCopy::segment);
}

TEST_F(InstallerFormTest, TriggerOnTheKeyboardInterruptChainsToTheHotkeyHandler) {
  // The keyboard vector is taken first, so the trigger handler's previous vector is ours.
  run("PPPPPPPPP{Enter}9{Enter}P{Enter}");
  // An interrupt 9 now runs the trigger handler first, then the hotkey handler, then the original
  // one at F000:0024.
  EXPECT_EQ(vector(9), copy.state.image.trigger_handler());
  EXPECT_EQ(copy.state.image.resident_state().previous_trigger_vector(),
            copy.state.image.hotkey_handler());
}

TEST_F(InstallerFormTest, NegativeTriggerNamesTheLowByte) {
  run("PPPPPPPPP{Enter}-8{Enter}P{Enter}");
  // Vector numbers are one byte, so the stored 0xFFF8 hooks interrupt F8h.
  EXPECT_EQ(vector(0xF8), copy.state.image.trigger_handler());
}

}  // namespace
