// The tool in the machine: MEMSNAT started at the prompt, resident over DEMO and the fixtures,
// driven by keys as a user types them, and judged by the screen and the machine's own state.
#include "session_fixture.h"
#include "../support/heap_in_use.h"

namespace {

using namespace session_test;

TEST_F(Session, InstallerFormOverThePrompt) {
  const std::string before_text = text_picture(pc.memory());
  const std::string before_attributes = attribute_picture(pc.memory());
  pc.type("memsnat{Enter}");
  // Nothing is cleared first: the prompt line and its command stay above the form.
  const std::string prompt_text = test_support::overlay(before_text, 0, 0, {"C:\\>memsnat"});
  EXPECT_EQ(text_picture(pc.memory()), test_support::overlay(prompt_text, 3, 5, tool_screens::form_text));
  EXPECT_EQ(attribute_picture(pc.memory()),
            test_support::overlay(before_attributes, 2, 5, tool_screens::form_attributes));
}

TEST_F(Session, EscInTheFormEndsWithStatus27AndInstallsNothing) {
  const auto before = vectors();
  pc.type("memsnat{Enter}");
  // The start-up code has taken the divide error for its own message meanwhile.
  EXPECT_EQ(pc.machine().vector(0).segment, pc.pc().dos().current_psp());
  pc.type("{Esc}");
  EXPECT_EQ(pc.pc().dos().last_exit_code(), 27);
  const auto after = vectors();
  // 22h to 24h are DOS's own, set from each program's PSP as it ends.
  for (std::size_t n = 0; n < 256; ++n) {
    if (n >= 0x22 && n <= 0x24) continue;
    EXPECT_EQ(after[n], before[n]) << "vector " << n;
  }
  // The form stays on the screen; the prompt goes on below it.
  EXPECT_EQ(text_picture(pc.memory(), 3, 5, 13, 5), "■─────────■\n");
  EXPECT_EQ(pc.pc().dos().current_psp(), pc.pc().shell().psp());
}

TEST_F(Session, IntRefusesTheTimerInterruptsAndAsksAgain) {
  pc.type("memsnat{Enter}PPPPPPPPP{Enter}08{Enter}");
  EXPECT_EQ(text_picture(pc.memory(), 4, 15, 12, 15), "INT=     \n");
  EXPECT_EQ(cursor().first, (15 << 8) | 8) << "back at the start of the field";
  pc.type("1C{Enter}");
  EXPECT_EQ(text_picture(pc.memory(), 4, 15, 12, 15), "INT=     \n");
  pc.type("21{Enter}P{Enter}");
  EXPECT_EQ(pc.pc().dos().last_exit_code(), 0);
  const resident::ResidentImage copy = resident_copy();
  EXPECT_EQ(copy.trigger_table().interrupt_number(), 0x21);
  EXPECT_EQ(pc.machine().vector(0x21), copy.trigger_handler());
}

TEST_F(Session, LoadStaysResidentUpToTheStackPointerWithTheStartUpVectorsBack) {
  const auto before = vectors();
  load(load_only);
  const resident::ResidentImage copy = resident_copy();
  ASSERT_TRUE(copy.is_memsnat());
  EXPECT_EQ(pc.machine().vector(9), copy.hotkey_handler());
  for (const int n : {0x00, 0x04, 0x05, 0x06, 0x21})
    EXPECT_EQ(pc.machine().vector(static_cast<std::uint8_t>(n)), before[static_cast<std::size_t>(n)]) << n;
  EXPECT_EQ(copy.resident_state().previous_keyboard_vector(), before[9]);
  EXPECT_EQ(copy.resident_state().trigger_hooked(), 0);
  // The stack pointer stood at the top of the start-up stack, above everything else.
  EXPECT_EQ(block_paragraphs(copy.segment()), resident::image::stack_top / 16);
  EXPECT_EQ(block_owner(copy.segment()), copy.segment());
  pc.type("mem{Enter}");
  EXPECT_NE(text_picture(pc.memory()).find("MEMSNAT"), std::string::npos);
}

TEST_F(Session, HotkeyOverDemoOpensThePopupAndExitGivesEverythingBack) {
  load(load_only);
  pc.type("demo{Enter}{Wait 200}");
  const auto screen = page();
  const auto where = cursor();
  pc.type("{Hotkey}");
  EXPECT_EQ(text_picture(pc.memory()), tool_screens::main_menu_text());
  EXPECT_EQ(attribute_picture(pc.memory()), tool_screens::main_menu_attributes(0));
  EXPECT_TRUE(swap_file_present());
  // The bar moves with the arrows and with H and P, and does not wrap.
  pc.type("PP{Down}H{Up}");
  EXPECT_EQ(attribute_picture(pc.memory()), tool_screens::main_menu_attributes(1));
  pc.type("PPP{Down}{Down}");
  EXPECT_EQ(attribute_picture(pc.memory()), tool_screens::main_menu_attributes(4));
  pc.type("{Enter}");
  EXPECT_EQ(page(), screen);
  EXPECT_EQ(cursor(), where);
  EXPECT_FALSE(swap_file_present());
  // DEMO goes on: the next key reaches it.
  pc.type("x");
  EXPECT_NE(text_picture(pc.memory()).find("Keys read:  0001"), std::string::npos);
}

TEST_F(Session, ShowSubmenuAndUninstallBoxInTheMachine) {
  load(load_only);
  pc.type("demo{Enter}{Wait 200}{Hotkey}PP{Enter}");
  EXPECT_EQ(text_picture(pc.memory()), tool_screens::show_submenu_text());
  EXPECT_EQ(attribute_picture(pc.memory()), tool_screens::show_submenu_attributes());
  pc.type("{Esc}P{Enter}");
  EXPECT_EQ(text_picture(pc.memory()), tool_screens::confirmation_text());
  EXPECT_EQ(attribute_picture(pc.memory()), tool_screens::confirmation_attributes());
  pc.type("P{Enter}");
  EXPECT_TRUE(main_menu_shown());
  EXPECT_EQ(attribute_picture(pc.memory()), tool_screens::main_menu_attributes(3));
}

TEST_F(Session, OnlyCtrlWithTheRightShiftKeyOpens) {
  load(load_only);
  pc.type("demo{Enter}{Wait 200}");
  const auto screen = page();
  pc.type("{Press Ctrl+LShift}");
  EXPECT_EQ(page(), screen);
  pc.type("{Press Alt+Ctrl+RShift}");
  EXPECT_TRUE(main_menu_shown());
  pc.type("{Esc}");
  EXPECT_EQ(page(), screen);
}

TEST_F(Session, AGraphicsModeIsSwitchedToTextModeThree) {
  load(load_only);
  pc.type("grafmode{Enter}{Wait 200}");
  ASSERT_EQ(pc.memory().read8(0x40, 0x49), 0x13);
  pc.type("{Hotkey}");
  EXPECT_EQ(pc.memory().read8(0x40, 0x49), 3);
  EXPECT_TRUE(main_menu_shown());
  pc.type("{Esc}");
  // Back comes the blank text screen saved right after the switch; the mode stays 3.
  EXPECT_EQ(pc.memory().read8(0x40, 0x49), 3);
  EXPECT_EQ(text_picture(pc.memory()), test_support::blank_page(' '));
  EXPECT_EQ(attribute_picture(pc.memory()), test_support::blank_page('.'));
}

TEST_F(Session, TriggerOnDemosCallOpensThePopupBeforeTheCallIsServed) {
  load(demo_trigger);
  pc.type("demo{Enter}{Wait 200}");
  ASSERT_FALSE(main_menu_shown());
  pc.type("x");
  EXPECT_TRUE(main_menu_shown());
  // The interrupted program is the caller of the trigger interrupt, right behind its INT 21h.
  const auto caller = pc.interrupted();
  ASSERT_TRUE(caller.has_value());
  EXPECT_EQ(caller->cs, pc.pc().dos().current_psp());
  EXPECT_EQ(pc.memory().read16(caller->cs, static_cast<std::uint16_t>(caller->ip() - 2)), 0x21CD);
  EXPECT_EQ(caller->ax(), 0x2C00);
  EXPECT_EQ(caller->bx(), 0x1234);
  pc.type("{Esc}{Wait 100}");
  // The call went on to DOS afterwards: DEMO shows the time it brought back.
  const std::string screen = text_picture(pc.memory());
  EXPECT_NE(screen.find("Keys read:  0001"), std::string::npos);
  EXPECT_EQ(screen.find("--:--:--"), std::string::npos);
}

// TRIGCALL keeps what its refused DOS call brought back: AX BX CX DX SI DI BP ES DS FLAGS.
class TriggerCall : public Session {
 protected:
  std::vector<std::uint16_t> results() {
    const std::uint16_t psp = pc.pc().dos().current_psp();
    std::vector<std::uint16_t> out;
    for (std::uint16_t i = 0; i < 10; ++i)
      out.push_back(pc.memory().read16(psp, static_cast<std::uint16_t>(0x110 + i * 2)));
    return out;
  }
  std::uint16_t calls() { return pc.memory().read16(pc.pc().dos().current_psp(), 0x108); }
  // What the same call brings back without the tool, in this machine.
  std::vector<std::uint16_t> without_the_tool() {
    pc.type("trigcall{Enter}{Wait 100}x");
    std::vector<std::uint16_t> r = results();
    pc.type("{Esc}");
    return r;
  }
};

TEST_F(TriggerCall, TheCallerGetsDosRegistersAndCarryAsWithoutTheTool) {
  const std::vector<std::uint16_t> plain = without_the_tool();
  ASSERT_EQ(plain[0], 2) << "file not found";
  ASSERT_TRUE(plain[9] & 0x0001) << "carry set";
  ASSERT_TRUE(plain[9] & 0x0400) << "the caller's direction flag";
  // Only AX=3D02 counts: the pop-up's own opens of its swap file meet it too, and must neither
  // open a second pop-up nor be kept from DOS.
  load("{Enter}3D02{Enter}PPPPPPPPP{Enter}21{Enter}P{Enter}");
  pc.type("trigcall{Enter}{Wait 200}");
  const auto screen = page();
  pc.type("x");
  EXPECT_TRUE(main_menu_shown());
  pc.type("PP{Enter}{Enter}{Esc}{Esc}");  // Show, Dump and back: more swap file calls
  EXPECT_TRUE(main_menu_shown());
  pc.type("{Esc}");
  EXPECT_EQ(page(), screen) << "the swap file's calls reached DOS";
  EXPECT_FALSE(swap_file_present());
  EXPECT_EQ(calls(), 1);
  std::vector<std::uint16_t> got = results();
  // ES and DS are the program's own segment, which lies higher with the tool resident.
  const std::uint16_t psp = pc.pc().dos().current_psp();
  EXPECT_EQ(got[7], psp);
  EXPECT_EQ(got[8], psp);
  got[7] = plain[7];
  got[8] = plain[8];
  EXPECT_EQ(got, plain);
}

TEST_F(TriggerCall, ACallMeetingOnlySomeConditionsDoesNotOpen) {
  load("{Enter}3D02{Enter}P{Enter}9999{Enter}PPPPPPPP{Enter}21{Enter}P{Enter}");
  pc.type("trigcall{Enter}{Wait 200}");
  const auto screen = page();
  pc.type("x");
  EXPECT_EQ(page(), screen);
  EXPECT_EQ(calls(), 1);
  EXPECT_EQ(results()[0], 2) << "the call still reached DOS";
}

TEST_F(Session, UninstallRestoresBothVectorsAndFreesTheBlock) {
  const auto before = vectors();
  load(demo_trigger);
  const std::uint16_t segment = resident_copy().segment();
  pc.type("demo{Enter}{Wait 200}{Hotkey}PPP{Enter}{Enter}");
  EXPECT_NE(text_picture(pc.memory()).find("Uninstalled: MEMSNAT is gone when you leave."), std::string::npos);
  // After its key the main menu is back with the bar on UnInst, and stays usable.
  pc.type("x");
  EXPECT_TRUE(main_menu_shown());
  EXPECT_EQ(attribute_picture(pc.memory()), tool_screens::main_menu_attributes(3));
  pc.type("H{Enter}{Esc}");
  EXPECT_EQ(attribute_picture(pc.memory()), tool_screens::main_menu_attributes(2));
  pc.type("{Esc}");
  EXPECT_EQ(pc.machine().vector(9), before[9]);
  EXPECT_EQ(pc.machine().vector(0x21), before[0x21]);
  EXPECT_EQ(block_owner(segment), 0) << "the program's block is free";
  const auto screen = page();
  pc.type("{Hotkey}");
  EXPECT_EQ(page(), screen);
  pc.type("x");  // DEMO's call, which the trigger caught before
  EXPECT_FALSE(main_menu_shown());
  EXPECT_FALSE(swap_file_present());
  pc.type("{Esc}mem{Enter}");
  EXPECT_EQ(text_picture(pc.memory()).find("MEMSNAT"), std::string::npos);
}

TEST_F(Session, UninstallFromATriggeredPopupReleasesTheBlockAndTheCallStillGetsItsService) {
  const auto before = vectors();
  load(demo_trigger);
  const std::uint16_t segment = resident_copy().segment();
  pc.type("demo{Enter}{Wait 200}x");
  ASSERT_TRUE(main_menu_shown());
  pc.type("PPP{Enter}{Enter}x{Esc}{Wait 100}");
  // The block went back to DOS on the way out, and DEMO's call was passed on to DOS after it.
  EXPECT_EQ(block_owner(segment), 0);
  EXPECT_EQ(pc.machine().vector(9), before[9]);
  EXPECT_EQ(pc.machine().vector(0x21), before[0x21]);
  const std::string screen = text_picture(pc.memory());
  EXPECT_NE(screen.find("Keys read:  0001"), std::string::npos);
  EXPECT_EQ(screen.find("--:--:--"), std::string::npos);
  pc.type("y");
  EXPECT_FALSE(main_menu_shown());
  EXPECT_NE(text_picture(pc.memory()).find("Keys read:  0002"), std::string::npos);
}

TEST_F(Session, LoadingAgainAfterEachUninstallKeepsTheHostsMemoryBounded) {
  const auto keyboard = pc.machine().vector(9);
  // Each uninstall leaves the copy's environment block allocated, so every new copy loads a
  // little higher than the one before it.
  const auto load_and_uninstall = [&] {
    load(load_only);
    pc.type("demo{Enter}{Wait 200}{Hotkey}PPP{Enter}{Enter}x{Esc}{Esc}");
    ASSERT_EQ(pc.machine().vector(9), keyboard) << text_picture(pc.memory());
  };
  load_and_uninstall();
  const std::size_t before = test_support::heap_in_use();
  for (int i = 0; i < 8 && !HasFatalFailure(); ++i) load_and_uninstall();
  // A copy's host state is about a third of a megabyte: eight of them kept would be seen.
  EXPECT_LT(static_cast<long long>(test_support::heap_in_use()) - static_cast<long long>(before), 1 << 20);
}

TEST_F(Session, LoadSaysThatTheToolIsResident) {
  load(demo_trigger);
  EXPECT_NE(text_picture(pc.memory()).find(
                "MEMSNAT is resident: Ctrl+Right Shift or the trigger on int 21h pops it up."),
            std::string::npos)
      << text_picture(pc.memory());
}

TEST_F(Session, ASecondStartWhileResidentSaysSoAndLoadsNoSecondCopy) {
  load(load_only);
  const std::uint16_t first = resident_copy().segment();
  const auto hooked = vectors();
  pc.type("memsnat{Enter}{Wait 100}");
  EXPECT_EQ(pc.pc().dos().last_exit_code(), 1);
  EXPECT_NE(text_picture(pc.memory()).find("MEMSNAT is resident already"), std::string::npos)
      << text_picture(pc.memory());
  EXPECT_EQ(vectors(), hooked) << "no form, no second set of handlers";
  // The one copy still answers the hotkey and can be uninstalled; after that a start loads again.
  pc.type("demo{Enter}{Wait 200}{Hotkey}");
  ASSERT_TRUE(main_menu_shown());
  EXPECT_EQ(resident::ResidentImage(pc.memory(), first).resident_state().popup_open(), 1);
  pc.type("PPP{Enter}{Enter}");
  EXPECT_NE(text_picture(pc.memory()).find("Uninstalled"), std::string::npos);
  pc.type("x{Esc}{Esc}{Wait 100}");
  EXPECT_EQ(block_owner(first), 0);
  load(load_only);
  EXPECT_EQ(pc.machine().vector(9).segment, resident_copy().segment());
}

TEST_F(Session, UninstallAfterAnotherResidentProgramHookedTheKeyboardChangesNothing) {
  load(load_only);
  const std::uint16_t segment = resident_copy().segment();
  pc.type("hookkbd{Enter}{Wait 100}");
  const FarAddress hook = pc.machine().vector(9);
  ASSERT_NE(hook.segment, segment);
  // The other program chains to ours, so the hotkey still opens the pop-up.
  pc.type("demo{Enter}{Wait 200}{Hotkey}");
  ASSERT_TRUE(main_menu_shown());
  pc.type("PPP{Enter}{Enter}x{Esc}");
  EXPECT_EQ(pc.machine().vector(9), hook);
  EXPECT_EQ(block_owner(segment), segment);
  EXPECT_FALSE(resident::ResidentImage(pc.memory(), segment).release_on_return());
  pc.type("{Hotkey}");
  EXPECT_TRUE(main_menu_shown()) << "still resident and active";
  pc.type("{Esc}");
}

}  // namespace
