// Real programs of the corpus run in the machine from the prompt and do their job on drive C:
// the DOS 2.0 filters through redirection, DEBUG at its own prompt, and the DOS 4.0 build tools
// (packed .EXEs, large string moves) turning an assembler file into a binary, as the ripper's
// checks use them.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/pc_test.h"

namespace dos_test {

using namespace test_support;
namespace {

namespace fs = std::filesystem;

// Runs DOS programs from the corpus inside a booted machine and judges them by what they leave
// behind. A test copies the programs it needs onto the scratch drive, adds any input files, and
// types a key script at the prompt. Results are then read back from the drive, from the final
// screen text, or from DOS state such as the current PSP and the largest free block. Without the
// corpus folder the tests are skipped, not failed.
const fs::path corpus = fs::path(MSN_CORPUS_DIR) / "msdos";

class Corpus : public PcTest {
 protected:
  void SetUp() override {
    // The skip returns from SetUp before boot(), so no machine is built and the test body does not
    // run.
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "the corpus is not at " << corpus;
    boot();
  }
  // Copying works after boot() too, as the drive is a host folder. The new name has to fit DOS's
  // 8.3 form, which the corpus names do not. A missing source or an existing target throws and
  // fails the test.
  void install(const std::string& from, const std::string& as) { fs::copy_file(corpus / from, drive_.path() / as); }
};

const char* const fruit = "pear\r\napple\r\nfig\r\n";

TEST_F(Corpus, SortFiltersRedirectedInputIntoAFile) {
  install("v2.0_bin_SORT.EXE", "SORT.EXE");
  drive_.write("IN.TXT", fruit);
  // The second run sorts in reverse and appends, so its "pear" directly follows the first run's
  // last "pear".
  type("sort < in.txt > out.txt{Enter}sort /r < in.txt >> out.txt{Enter}");
  // SORT 2.0 ends its output without a line break after the last line, on a reference DOS machine
  // too.
  EXPECT_EQ(drive_.read("OUT.TXT"), "apple\r\nfig\r\npearpear\r\nfig\r\napple");
}

TEST_F(Corpus, MoreShowsItsInputAndEnds) {
  install("v2.0_bin_MORE.COM", "MORE.COM");
  drive_.write("IN.TXT", fruit);
  const std::string screen = type("more < in.txt{Enter}");
  EXPECT_TRUE(contains(screen, "pear\napple\nfig\n")) << screen;
  // The shell being the current process again shows that the program ended; screen text alone
  // could come from one still running.
  EXPECT_EQ(dos().current_psp(), pc_->shell().psp()) << "MORE ended\n" << screen;
}

TEST_F(Corpus, FindCountsMatchingLines) {
  install("v2.0_bin_FIND.EXE", "FIND.EXE");
  drive_.write("IN.TXT", fruit);
  const std::string screen = type("find /c \"p\" in.txt{Enter}");
  // "pear" and "apple" contain a p and "fig" does not, hence 2.
  EXPECT_TRUE(contains(screen, "---------- in.txt: 2")) << screen;
}

TEST_F(Corpus, DebugShowsRegistersOfAProgramItLoaded) {
  install("v2.0_bin_DEBUG.COM", "DEBUG.COM");
  drive_.write("NOP.COM", std::string("\x90\xC3", 2));
  // A .COM file is loaded at offset 100h, so IP starts there and "u 100 100" disassembles just the
  // first byte, 90h.
  const std::string screen = type("debug nop.com{Enter}r{Enter}u 100 100{Enter}q{Enter}");
  EXPECT_TRUE(contains(screen, "CX=0002")) << "the file's length in CX\n" << screen;
  EXPECT_TRUE(contains(screen, "IP=0100")) << screen;
  EXPECT_TRUE(contains(screen, "NOP")) << screen;
  EXPECT_EQ(dos().current_psp(), pc_->shell().psp()) << "DEBUG ended\n" << screen;
}

TEST_F(Corpus, ASecondCommandInterpreterRunsProgramsAndExits) {
  install("v2.0_bin_COMMAND.COM", "COMMAND.COM");
  install("v2.0_bin_SORT.EXE", "SORT.EXE");
  drive_.write("IN.TXT", fruit);
  const std::uint16_t free_before = dos().arena().largest_free();
  // The wait gives the second interpreter time to start before more keys arrive. Its "exit" is
  // what brings the first shell back as the current process.
  const std::string screen = type("command{Enter}{Wait 300}sort < in.txt > out.txt{Enter}exit{Enter}");
  EXPECT_TRUE(contains(screen, "Command v. 2.02")) << screen;
  EXPECT_EQ(drive_.read("OUT.TXT"), "apple\r\nfig\r\npear") << screen;
  EXPECT_EQ(dos().current_psp(), pc_->shell().psp()) << screen;
  EXPECT_EQ(dos().arena().largest_free(), free_before) << "both gave their memory back";
}

TEST_F(Corpus, AssemblerLinkerAndExe2binMakeABinary) {
  install("v4.0_src_TOOLS_MASM.EXE", "MASM.EXE");
  install("v4.0_src_TOOLS_LINK.EXE", "LINK.EXE");
  install("v4.0_src_TOOLS_EXE2BIN.EXE", "EXE2BIN.EXE");
  drive_.write("RIP.ASM",
               "CSEG SEGMENT\r\n"
               "  ASSUME CS:CSEG\r\n"
               "  ORG 100h\r\n"
               "START_OF_RIP:\r\n"
               "  mov ax, 1234h\r\n"
               "Label0001:\r\n"
               "  call Label0001\r\n"
               "  int 21h\r\n"
               "  ret\r\n"
               "CSEG ENDS\r\n"
               "  END START_OF_RIP\r\n");
  // The semicolons make MASM and LINK take defaults for the remaining file names instead of
  // prompting for them.
  const std::string screen =
      type("MASM RIP.ASM,RIP.OBJ,RIP.LST;{Enter}LINK RIP.OBJ,RIP.EXE;{Enter}EXE2BIN RIP.EXE RIP.BIN{Enter}");
  EXPECT_TRUE(contains(screen, "0 Severe  Errors")) << screen;
  EXPECT_TRUE(drive_.exists("RIP.LST")) << screen;
  // The call is three bytes long and targets itself, so its displacement is -3, stored as FD FF.
  // With B8 34 12, CD 21 and C3 that makes nine bytes: the 100h bytes skipped by ORG are not in
  // the file.
  EXPECT_EQ(drive_.read("RIP.BIN"), std::string("\xB8\x34\x12\xE8\xFD\xFF\xCD\x21\xC3", 9)) << screen;
}

TEST_F(Corpus, TheCompilerDriverRunsItsPassesAsChildren) {
  for (const char* pass : {"CL", "C1", "C2", "C3"}) install(std::string("v4.0_src_TOOLS_") + pass + ".EXE", std::string(pass) + ".EXE");
  drive_.write("T.C", "int next(int x) { return x + 1; }\r\n");
  const std::uint16_t free_before = dos().arena().largest_free();
  const std::string screen = type("cl /c t.c{Enter}");
  // Any non-empty object file passes; its bytes are not compared.
  EXPECT_GT(drive_.read("T.OBJ").size(), 0u) << screen;
  EXPECT_EQ(dos().arena().largest_free(), free_before) << screen;
}

TEST_F(Corpus, AssemblerReportsSevereErrorsInItsExitCode) {
  install("v4.0_src_TOOLS_MASM.EXE", "MASM.EXE");
  drive_.write("BAD.ASM", "CSEG SEGMENT\r\n  mov ax, nowhere\r\nCSEG ENDS\r\n  END\r\n");
  const std::string screen = type("MASM BAD.ASM,BAD.OBJ,NUL;{Enter}");
  machine::Registers status;
  // Function 4Dh returns the last child's exit code in AL and the way it ended in AH. DOS reports
  // the code once, so nothing may ask for it before this call.
  status.set_ax(0x4D00);
  EXPECT_EQ(dos_call(status).al(), 7) << screen;
  EXPECT_FALSE(drive_.exists("BAD.OBJ")) << screen;
}

}  // namespace
}  // namespace dos_test
