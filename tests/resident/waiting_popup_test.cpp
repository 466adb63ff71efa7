// The hotkey over programs that wait inside DOS: the pop-up opens from DOS's idle call, or, when
// DOS gives none, from the timer once the call has returned; and a request that waits too long
// is forgotten.
#include <fstream>

#include "session_fixture.h"

namespace {

using namespace session_test;

constexpr std::uint16_t direction_flag = 0x0400;

class WaitingPopup : public Session {
 protected:
  // A program of the shared corpus on the session's drive.
  bool copy_from_corpus(const std::string& corpus_name, const std::string& name) {
    const std::filesystem::path from = std::filesystem::path(MSN_CORPUS_DIR) / "msdos" / corpus_name;
    std::error_code ec;
    std::filesystem::copy_file(from, pc.drive() / name, ec);
    return !ec;
  }
  // The words WAITCALL kept after its DOS wait (0110h) or its BIOS wait (0130h).
  std::vector<std::uint16_t> results(std::uint16_t at) {
    const std::uint16_t psp = pc.pc().dos().current_psp();
    std::vector<std::uint16_t> out;
    for (std::uint16_t i = 0; i < 10; ++i)
      out.push_back(pc.memory().read16(psp, static_cast<std::uint16_t>(at + i * 2)));
    return out;
  }
  // ES and DS are the program's own segment, which lies higher with the tool resident.
  static std::vector<std::uint16_t> without_segments(std::vector<std::uint16_t> r) {
    r[7] = r[8] = 0;
    return r;
  }
  // What WAITCALL's two calls bring back without the tool, for one round of keys "ab".
  std::pair<std::vector<std::uint16_t>, std::vector<std::uint16_t>> without_the_tool() {
    pc.type("waitcall{Enter}{Wait 100}ab");
    auto r = std::make_pair(results(0x110), results(0x130));
    pc.type("x{Esc}");
    return r;
  }
  // The interrupted program is stopped right behind an INT 21h of its own.
  void expect_inside_dos_call_of_current_program() {
    const auto regs = pc.interrupted();
    ASSERT_TRUE(regs.has_value());
    EXPECT_EQ(regs->cs, pc.pc().dos().current_psp());
    EXPECT_EQ(pc.memory().read16(regs->cs, static_cast<std::uint16_t>(regs->ip() - 2)), 0x21CD);
  }
};

TEST_F(WaitingPopup, HotkeyAtThePromptOpensFromDosIdleCall) {
  load(load_only);
  const auto screen = page();
  const auto where = cursor();
  pc.type("{Hotkey}");
  EXPECT_TRUE(main_menu_shown());
  EXPECT_TRUE(swap_file_present());
  pc.type("{Esc}");
  EXPECT_EQ(page(), screen);
  EXPECT_EQ(cursor(), where);
  EXPECT_FALSE(swap_file_present());
  EXPECT_FALSE(pc.interrupted().has_value());
  // The line the prompt was reading goes on as if nothing had happened.
  pc.type("mem{Enter}");
  EXPECT_NE(text_picture(pc.memory()).find("MEMSNAT"), std::string::npos);
}

struct CorpusProgram {
  const char* name;
  const char* corpus_file;
  const char* command;          // starts it and lets it reach its prompt
  const char* prompt;           // what the screen shows then
  const char* afterwards;       // keys it reads after the pop-up
  const char* then_shows;       // and what it shows for them
};

void PrintTo(const CorpusProgram& program, std::ostream* out) { *out << program.name; }

class OverCorpusProgram : public WaitingPopup, public ::testing::WithParamInterface<CorpusProgram> {};

TEST_P(OverCorpusProgram, HotkeyOpensOverItsDosWaitAndItGoesOn) {
  const CorpusProgram& program = GetParam();
  if (!copy_from_corpus(program.corpus_file, std::string(program.name) + ".COM"))
    GTEST_SKIP() << "no corpus at " << MSN_CORPUS_DIR;
  {
    std::ofstream lines(pc.drive() / "LINES.TXT", std::ios::binary);
    for (int i = 1; i <= 40; ++i) lines << "line " << i << "\r\n";
  }
  load(load_only);
  pc.type("cls{Enter}" + std::string(program.command) + "{Wait 300}");
  ASSERT_NE(text_picture(pc.memory()).find(program.prompt), std::string::npos) << text_picture(pc.memory());
  const auto screen = page();
  pc.type("{Hotkey}");
  ASSERT_TRUE(main_menu_shown());
  expect_inside_dos_call_of_current_program();
  pc.type("{Esc}");
  EXPECT_EQ(page(), screen);
  pc.type(program.afterwards);
  EXPECT_NE(text_picture(pc.memory()).find(program.then_shows), std::string::npos) << text_picture(pc.memory());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, OverCorpusProgram,
    ::testing::Values(
        CorpusProgram{"DEBUG", "v2.0_bin_DEBUG.COM", "debug{Enter}", "\n-", "r{Enter}", "AX=0000"},
        CorpusProgram{"EDLIN", "v2.0_bin_EDLIN.COM", "edlin new.txt{Enter}", "New file",
                      "i{Enter}", "1:*"},
        CorpusProgram{"MORE", "v2.0_bin_MORE.COM", "more <lines.txt{Enter}", "-- More --", " ",
                      "line 40"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(WaitingPopup, TheProgramWaitingInDosGetsItsRegistersAndFlagsBack) {
  const auto plain = without_the_tool();
  ASSERT_TRUE(plain.first[9] & direction_flag);
  load(load_only);
  pc.type("waitcall{Enter}{Wait 100}");
  const auto screen = page();
  pc.type("{Hotkey}");
  ASSERT_TRUE(main_menu_shown());
  expect_inside_dos_call_of_current_program();
  // What the status line shows: the registers of the call, the caller's flags, its stack.
  const machine::Registers regs = *pc.interrupted();
  EXPECT_EQ(regs.ah(), 0x08);
  EXPECT_EQ(regs.bx(), 0x1234);
  EXPECT_EQ(regs.bp(), 0x2468);
  EXPECT_EQ(regs.ds, regs.cs);
  EXPECT_EQ(regs.es, regs.cs);
  EXPECT_TRUE(regs.flags() & direction_flag);
  EXPECT_EQ(regs.ss, regs.cs);
  pc.type("PP{Enter}{Enter}{Esc}{Esc}");  // Show, Dump and back: swap file calls inside the wait
  ASSERT_TRUE(main_menu_shown());
  pc.type("{Esc}");
  EXPECT_EQ(page(), screen);
  pc.type("ab");
  EXPECT_EQ(without_segments(results(0x110)), without_segments(plain.first));
  EXPECT_EQ(without_segments(results(0x130)), without_segments(plain.second));
  EXPECT_EQ(results(0x110)[7], pc.pc().dos().current_psp());
}

TEST_F(WaitingPopup, WithoutAnIdleCallTheTimerOpensItOnceTheCallHasReturned) {
  const auto plain = without_the_tool();
  load(load_only);
  // With an argument WAITCALL keeps int 28h to itself: its DOS wait is a call that keeps DOS
  // busy for as long as it lasts.
  // (Each step of a session ends with a second of idle machine time, longer than a hotkey
  // waits: the key that ends the call comes in the same step.)
  pc.type("waitcall q{Enter}{Wait 100}{Hotkey}{Wait 300}a");
  // The call has returned and the program waits in the BIOS: the next tick opened the pop-up.
  ASSERT_TRUE(main_menu_shown());
  const auto regs = pc.interrupted();
  ASSERT_TRUE(regs.has_value());
  EXPECT_EQ(regs->bx(), 0x1234);
  EXPECT_TRUE(regs->flags() & direction_flag);
  pc.type("{Esc}");
  EXPECT_FALSE(main_menu_shown());
  pc.type("b");
  EXPECT_EQ(without_segments(results(0x110)), without_segments(plain.first));
  EXPECT_EQ(without_segments(results(0x130)), without_segments(plain.second));
  // Only one pop-up for one press: nothing is left waiting.
  pc.type("{Wait 500}");
  EXPECT_FALSE(main_menu_shown());
}

TEST_F(WaitingPopup, AHotkeyThatWaitsTooLongIsForgotten) {
  load(load_only);
  // Neither during the call (the pop-up would still be open) nor after it.
  pc.type("waitcall q{Enter}{Wait 100}{Hotkey}{Wait 1500}a{Wait 300}");
  EXPECT_FALSE(main_menu_shown());
  EXPECT_FALSE(swap_file_present());
  EXPECT_EQ(resident_copy().resident_state().popup_pending(), 0);
  // With DOS idle the hotkey opens at once, as always.
  pc.type("{Hotkey}");
  EXPECT_TRUE(main_menu_shown());
  pc.type("{Esc}");
}

TEST_F(WaitingPopup, TheTimerDoesNotOpenItInsideAnotherHardwareInterruptsHandler) {
  load(load_only);
  pc.type("slowkey{Enter}{Wait 100}");
  const std::uint16_t slowkey = pc.machine().vector(9).segment;
  // The hotkey finds DOS busy; the call returns with "a", whose break code SLOWKEY's handler then
  // holds for a tick with the keyboard's line in service. Opened there, the pop-up could read no
  // key; it opens at the first tick after.
  pc.type("waitcall q{Enter}{Wait 100}{Hotkey}{Wait 100}a");
  ASSERT_TRUE(main_menu_shown());
  EXPECT_EQ(pc.memory().read16(slowkey, 0x104), 0) << "opened inside the keyboard handler";
  pc.type("{Esc}");
  EXPECT_FALSE(main_menu_shown());
}

TEST_F(WaitingPopup, AHotkeyInsideThePopupIsNotKeptForLater) {
  load(load_only);
  pc.type("waitcall{Enter}{Wait 100}{Hotkey}");
  ASSERT_TRUE(main_menu_shown());
  pc.type("{Hotkey}{Esc}{Wait 500}");
  EXPECT_FALSE(main_menu_shown());
  EXPECT_EQ(resident_copy().resident_state().popup_pending(), 0);
}

TEST_F(WaitingPopup, TheHotkeyInsideThePopupOpensNoSecondOne) {
  // One copy only: a second start of MEMSNAT while one is resident loads nothing.
  load(load_only);
  const resident::ResidentImage copy = resident_copy();
  pc.type("demo{Enter}{Wait 200}");
  const auto screen = page();
  pc.type("{Hotkey}{Hotkey}{Esc}{Wait 500}");
  EXPECT_EQ(copy.resident_state().popup_open(), 0);
  EXPECT_FALSE(main_menu_shown());
  EXPECT_EQ(page(), screen);
  EXPECT_FALSE(swap_file_present());
}

TEST_F(WaitingPopup, UninstallFromDosIdleCallFreesTheBlockAndPutsEveryVectorBack) {
  const auto before = vectors();
  load(load_only);
  const std::uint16_t segment = resident_copy().segment();
  pc.type("{Hotkey}");
  ASSERT_TRUE(main_menu_shown());
  pc.type("PPP{Enter}{Enter}x{Esc}");
  EXPECT_EQ(block_owner(segment), 0) << "the program's block is free";
  const auto after = vectors();
  // 22h to 24h are DOS's own, set from each program's PSP as it ends.
  for (std::size_t n = 0; n < 256; ++n) {
    if (n >= 0x22 && n <= 0x24) continue;
    EXPECT_EQ(after[n], before[n]) << "vector " << n;
  }
  const auto screen = page();
  pc.type("{Hotkey}{Wait 200}");
  EXPECT_EQ(page(), screen);
  pc.type("cls{Enter}mem{Enter}");
  EXPECT_EQ(text_picture(pc.memory()).find("MEMSNAT"), std::string::npos);
}

}  // namespace
