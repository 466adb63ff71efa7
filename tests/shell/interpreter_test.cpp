// COMMAND.COM for programs that start the command interpreter, pipes, and Ctrl+C at the prompt.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/guest_programs.h"
#include "../support/pc_test.h"

namespace {

namespace fs = std::filesystem;
using test_support::contains;

const fs::path corpus = fs::path(MSN_CORPUS_DIR) / "msdos";

// SetUp puts the guest programs on the drive before a test calls boot(); tests needing real DOS
// tools add them with install() and skip when the corpus lacks them.
class Interpreter : public test_support::PcTest {
 protected:
  void SetUp() override {
    // Five bytes long (B8 07 4C CD 21), the size the directory listing is later checked for.
    drive_.write("SEVEN.COM", test_support::exit_program(7));
    // The batch file sets no exit code itself, so SEVEN has to stay its last command for the 7 to
    // come through.
    drive_.write("LAST.BAT", "@echo off\r\necho from the batch\r\nseven\r\n");
  }
  // False means the corpus lacks the file. An existing target makes copy_file throw, so use each
  // target name once per test.
  bool install(const std::string& from, const std::string& as) {
    if (!fs::is_regular_file(corpus / from)) return false;
    fs::copy_file(corpus / from, drive_.path() / as);
    return true;
  }
  // Matches the prefix in capitals only, whatever follows it in the name.
  bool pipe_files_left() const {
    for (const auto& entry : fs::directory_iterator(drive_.path()))
      if (entry.path().filename().string().starts_with("%PIPE")) return true;
    return false;
  }
};

// SHELLOUT runs "%COMSPEC% /C <its tail>" and shows the exit code it got back.
TEST_F(Interpreter, ExecOfComspecRunsOneCommandAndReturnsItsExitCode) {
  boot();
  const std::string listing = type("shellout dir{Enter}");
  EXPECT_TRUE(contains(listing, " Directory of  C:\\\n")) << listing;
  EXPECT_TRUE(contains(listing, "SEVEN    COM         5")) << listing;
  EXPECT_TRUE(contains(listing, "File(s)")) << listing;
  EXPECT_TRUE(contains(listing, "exit code 0\n")) << listing;
  struct Case {
    const char* command;
    const char* shown;
  };
  const Case cases[] = {
      {"seven", "exit code 7\n"},
      {"last", "from the batch\nexit code 7\n"},  // a batch file: its last program's code
      {"nosuch", "Bad command or file name\nexit code 0\n"},
  };
  for (const Case& c : cases) {
    // The cls removes the previous case's output, so an old "exit code 7" can't satisfy this one.
    const std::string screen = type(std::string("cls{Enter}shellout ") + c.command + "{Enter}");
    EXPECT_TRUE(contains(screen, c.shown)) << c.command << "\n" << screen;
  }
  // The prompt's own process is current again, so no child interpreter is left running.
  EXPECT_EQ(dos().current_psp(), pc_->shell().psp());
}

TEST_F(Interpreter, WithoutSlashCAPromptUntilExitWithItsOwnEnvironment) {
  boot();
  // The copy of the environment a child gets has no room of its own: this one still has.
  const std::string long_value(200, 'v');
  // INNER takes 207 bytes (name, equals sign, 200 characters and a zero), so INNER2 shows that
  // room remains after a large value.
  const std::string screen =
      type("command{Enter}set inner=" + long_value + "{Enter}set inner2=1{Enter}set{Enter}exit{Enter}echo outside{Enter}");
  EXPECT_TRUE(contains(screen, "INNER2=1\n")) << screen;
  EXPECT_FALSE(contains(screen, "Out of environment space")) << screen;
  EXPECT_TRUE(contains(screen, "C:\\>echo outside\noutside\n")) << screen;
  // The inner interpreter changed its own copy, so the outer prompt must not know the variable.
  EXPECT_EQ(pc_->shell().variable("INNER"), std::nullopt);
  EXPECT_EQ(dos().current_psp(), pc_->shell().psp());
  int interpreters = 0;
  dos().arena().walk([&](const machine::dos::Mcb& mcb) {
    // A program's block is owned by its own segment, while its environment block is owned by
    // another, so each interpreter counts once.
    if (!mcb.free() && mcb.owner == mcb.block() && mcb.name == "COMMAND") ++interpreters;
  });
  EXPECT_EQ(interpreters, 1) << "the inner COMMAND.COM ended";
}

TEST_F(Interpreter, TooLittleMemoryForItsBlockIsSaidAndNothingElseHappens) {
  boot();
  machine::Registers ask;
  ask.set_ax(0x4800);
  // No block can have FFFFh paragraphs, so the call fails and BX returns the size of the largest
  // free one.
  ask.set_bx(0xFFFF);
  const std::uint16_t largest = dos_call(ask).bx();
  // Leaves 40h paragraphs, 1024 bytes, less one paragraph for the header of the remaining block.
  ask.set_bx(static_cast<std::uint16_t>(largest - 0x40));  // room for the program, not its block
  const machine::Registers taken = dos_call(ask);
  ASSERT_FALSE(taken.carry());
  const std::string screen = type("command /c echo inside{Enter}");
  EXPECT_TRUE(contains(screen, "Insufficient memory\n")) << screen;
  // The leading line break matters: the typed command also contains "inside", but only its output
  // would start a line with it.
  EXPECT_FALSE(contains(screen, "\ninside")) << screen;
  EXPECT_EQ(pc_->shell().errorlevel(), 0xFF);
  EXPECT_EQ(dos().current_psp(), pc_->shell().psp());
}

TEST_F(Interpreter, NmakeRulesWithRedirectionRunThroughComspec) {
  if (!install("v4.0_src_TOOLS_NMAKE.EXE", "NMAKE.EXE")) GTEST_SKIP() << "the corpus is not at " << corpus;
  drive_.write("MAKEFILE", "all:\r\n\techo hello > OUT.TXT\r\n\techo again >> OUT.TXT\r\n\tseven\r\n");
  boot();
  const std::string screen = type("nmake{Enter}");
  // Both lines are present only if > created the file and >> appended to it.
  EXPECT_EQ(drive_.read("OUT.TXT"), "hello\r\nagain\r\n") << screen;
  // NMAKE stops at the rule whose command failed, with the code COMMAND.COM gave back.
  EXPECT_TRUE(contains(screen, "return code 7")) << screen;
}

TEST_F(Interpreter, PipesPassOutputThroughFilesOnTheDrive) {
  if (!install("v2.0_bin_SORT.EXE", "SORT.EXE") || !install("v2.0_bin_FIND.EXE", "FIND.EXE"))
    GTEST_SKIP() << "the corpus is not at " << corpus;
  drive_.write("FRUIT.TXT", "pear\r\napple\r\nfig\r\n");
  boot();
  const std::string screen = type("type fruit.txt | sort | find \"p\"{Enter}");
  // FIND drops "fig", which has no p. Starting the match at the end of the command line rules out
  // anything printed before the result.
  EXPECT_TRUE(contains(screen, "\"p\"\napple\npear\n")) << screen;
  type("type fruit.txt | sort > sorted.txt{Enter}");
  EXPECT_EQ(drive_.read("SORTED.TXT"), "apple\r\nfig\r\npear");  // SORT 2.0 ends without a line break
  EXPECT_FALSE(pipe_files_left());
  const std::string error = type("cls{Enter}type fruit.txt |{Enter}");
  EXPECT_TRUE(contains(error, "Syntax error")) << error;
}

TEST_F(Interpreter, CtrlCAtThePromptGivesANewPrompt) {
  boot();
  const std::string screen = type("dir{Press Ctrl+c}echo after{Enter}");
  // No Enter follows dir, so Ctrl+C must discard the line; otherwise "echo after" would be joined
  // to it.
  EXPECT_TRUE(contains(screen, "C:\\>dir^C\n\nC:\\>echo after\nafter\n")) << screen;
  EXPECT_FALSE(contains(screen, "File(s)")) << screen;
}

}  // namespace
