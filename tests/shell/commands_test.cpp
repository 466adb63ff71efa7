// The prompt's commands end to end: typed at the machine, checked on the screen and on the drive.
#include <gtest/gtest.h>

#include "../support/pc_test.h"

namespace {

using test_support::contains;

class Shell : public test_support::PcTest {
 protected:
  void SetUp() override {
    drive_.write("A.TXT", "alpha\r\n");
    drive_.write("B.TXT", "beta\r\n");
    boot();
  }
};

TEST_F(Shell, PromptShowsTheCurrentDirectory) {
  std::filesystem::create_directory(drive_.path() / "SUB");
  const std::string screen = type("cd sub{Enter}cd{Enter}cd ..{Enter}cd nowhere{Enter}");
  EXPECT_TRUE(contains(screen, "C:\\SUB>cd\nC:\\SUB\n")) << screen;
  EXPECT_TRUE(contains(screen, "C:\\>cd nowhere\nInvalid directory")) << screen;
}

TEST_F(Shell, DirListsFilesDirectoriesAndFreeSpace) {
  std::filesystem::create_directory(drive_.path() / "SUB");
  const std::string screen = type("dir{Enter}");
  EXPECT_TRUE(contains(screen, " Directory of  C:\\\n")) << screen;
  EXPECT_TRUE(contains(screen, "A        TXT         7")) << screen;
  EXPECT_TRUE(contains(screen, "SUB          <DIR>")) << screen;
  EXPECT_TRUE(contains(screen, "        3 File(s)")) << screen;
  const std::string one = type("cls{Enter}dir b{Enter}");
  EXPECT_TRUE(contains(one, "B        TXT         6")) << one;
  EXPECT_FALSE(contains(one, "A        TXT")) << one;
}

// DIR /P waits after each page; a key goes on, Ctrl+C ends the listing there.
TEST_F(Shell, DirPagesAndCtrlCEndsIt) {
  for (int i = 0; i < 22; ++i) drive_.write("F" + std::to_string(i) + ".TXT", "x");
  const std::string on = type("cls{Enter}dir /p{Enter} ");
  EXPECT_TRUE(contains(on, "Strike a key when ready . . .\nF6 ")) << on;
  EXPECT_TRUE(contains(on, "File(s)")) << on;
  const std::string stopped = type("cls{Enter}dir /p{Enter}{Press Ctrl+c}");
  EXPECT_TRUE(contains(stopped, "Strike a key when ready . . . ^C\n")) << stopped;
  EXPECT_FALSE(contains(stopped, "File(s)")) << stopped;
}

TEST_F(Shell, TypeCopyRenDel) {
  type("type a.txt{Enter}copy a.txt c.txt{Enter}ren b.txt d.txt{Enter}del a.txt{Enter}");
  EXPECT_FALSE(drive_.exists("A.TXT"));
  EXPECT_EQ(drive_.read("C.TXT"), "alpha\r\n");
  EXPECT_FALSE(drive_.exists("B.TXT"));
  EXPECT_EQ(drive_.read("D.TXT"), "beta\r\n");
  const std::string screen = type("cls{Enter}type c.txt{Enter}");
  EXPECT_TRUE(contains(screen, "C:\\>type c.txt\nalpha\n")) << screen;
}

TEST_F(Shell, DelOfAWholeDirectoryAsksFirst) {
  std::filesystem::create_directory(drive_.path() / "SUB");
  drive_.write("SUB/C.TXT", "gamma\r\n");
  const std::string kept = type("del *.*{Enter}n{Enter}del sub{Enter}{Enter}");
  EXPECT_TRUE(contains(kept, "C:\\>del *.*\nAre you sure (Y/N)?n\n")) << kept;
  EXPECT_TRUE(drive_.exists("A.TXT"));
  EXPECT_TRUE(drive_.exists("SUB/C.TXT"));
  type("del sub{Enter}y{Enter}del .{Enter}Y{Enter}");
  EXPECT_FALSE(drive_.exists("SUB/C.TXT"));
  EXPECT_FALSE(drive_.exists("A.TXT"));
  EXPECT_FALSE(drive_.exists("B.TXT"));
}

TEST_F(Shell, DirNamesTheDirectoryAndRefusesOtherDrives) {
  std::filesystem::create_directory(drive_.path() / "SUB");
  const std::string here = type("dir .{Enter}");
  EXPECT_TRUE(contains(here, " Directory of  C:\\\n")) << here;
  EXPECT_TRUE(contains(here, "A        TXT")) << here;
  const std::string up = type("cls{Enter}cd sub{Enter}dir ..{Enter}dir ..\\sub\\.{Enter}cd ..{Enter}");
  EXPECT_TRUE(contains(up, "C:\\SUB>dir ..\n Volume in drive C has no label\n Directory of  C:\\\n")) << up;
  EXPECT_TRUE(contains(up, " Directory of  C:\\SUB\n")) << up;
  const std::string other = type("cls{Enter}dir a:{Enter}dir a:*.txt{Enter}a:{Enter}");
  EXPECT_TRUE(contains(other, "C:\\>dir a:\nInvalid drive specification\n")) << other;
  EXPECT_TRUE(contains(other, "C:\\>dir a:*.txt\nInvalid drive specification\n")) << other;
  EXPECT_TRUE(contains(other, "C:\\>a:\nInvalid drive specification\n")) << other;
  EXPECT_FALSE(contains(other, "Directory of")) << other;
}

TEST_F(Shell, WildcardsCopyIntoADirectoryAndRenameByPattern) {
  std::filesystem::create_directory(drive_.path() / "SUB");
  type("copy *.txt sub{Enter}ren sub\\*.txt *.bak{Enter}del sub\\a.bak{Enter}");
  EXPECT_FALSE(drive_.exists("SUB/A.BAK"));
  EXPECT_EQ(drive_.read("SUB/B.BAK"), "beta\r\n");
}

TEST_F(Shell, CopyConcatenatesAndReadsTheConsole) {
  type("copy *.txt both.txt{Enter}copy con typed.txt{Enter}one{Enter}{Press Ctrl+z}{Enter}");
  EXPECT_EQ(drive_.read("BOTH.TXT"), "alpha\r\nbeta\r\n");
  EXPECT_EQ(drive_.read("TYPED.TXT"), "one\r\n");
}

TEST_F(Shell, CopyJoinsSourcesWithPlus) {
  drive_.write("C.DAT", "gamma\r\n");
  const std::string screen = type("copy a.txt+b.txt ab.txt{Enter}copy a.txt + *.dat joined.txt{Enter}copy a.txt+b.txt{Enter}");
  EXPECT_EQ(drive_.read("AB.TXT"), "alpha\r\nbeta\r\n");
  EXPECT_EQ(drive_.read("JOINED.TXT"), "alpha\r\ngamma\r\n");
  EXPECT_EQ(drive_.read("A.TXT"), "alpha\r\nbeta\r\n");  // no target: the first source grows
  EXPECT_EQ(drive_.read("B.TXT"), "beta\r\n");
  EXPECT_TRUE(contains(screen, "C:\\>copy a.txt+b.txt\na.txt\nb.txt\n        1 File(s) copied")) << screen;
  EXPECT_FALSE(contains(screen, "File not found")) << screen;
}

TEST_F(Shell, MakeAndRemoveDirectories) {
  type("md new{Enter}md new\\inner{Enter}");
  EXPECT_TRUE(std::filesystem::is_directory(drive_.path() / "NEW" / "INNER"));
  const std::string screen = type("rd new{Enter}rd new\\inner{Enter}rd new{Enter}");
  // The first rd finds INNER in NEW and refuses; the others each remove one, silently.
  EXPECT_EQ(screen,
            "C:\\>md new\n\nC:\\>md new\\inner\n\n"
            "C:\\>rd new\nInvalid path, not directory,\nor directory not empty\n\n"
            "C:\\>rd new\\inner\n\nC:\\>rd new\n\nC:\\>\n" +
                std::string(12, '\n'));
  EXPECT_FALSE(std::filesystem::exists(drive_.path() / "NEW"));
}

TEST_F(Shell, RedirectionWritesAndAppends) {
  type("echo one > out.txt{Enter}echo two >> out.txt{Enter}type a.txt >> out.txt{Enter}");
  EXPECT_EQ(drive_.read("OUT.TXT"), "one\r\ntwo\r\nalpha\r\n");
  const std::string screen = type("type < nothing.txt{Enter}");
  EXPECT_TRUE(contains(screen, "File not found")) << screen;
}

TEST_F(Shell, SetChangesTheEnvironmentChildrenGet) {
  const std::string screen = type("set tools=c:\\bin{Enter}set{Enter}set tools={Enter}set{Enter}");
  EXPECT_TRUE(contains(screen, "TOOLS=c:\\bin")) << screen;
  EXPECT_EQ(pc_->shell().variable("TOOLS"), std::nullopt);
  EXPECT_TRUE(contains(screen, "COMSPEC=C:\\COMMAND.COM")) << screen;
}

TEST_F(Shell, PathShowsSetsAndClearsTheSearchPath) {
  const std::string shown = type("path{Enter}path c:\\tools;c:\\bin{Enter}");
  EXPECT_TRUE(contains(shown, "C:\\>path\nPATH=C:\\\n")) << shown;
  EXPECT_EQ(pc_->shell().variable("PATH"), "C:\\TOOLS;C:\\BIN");
  const std::string cleared = type("cls{Enter}path ;{Enter}path{Enter}");
  EXPECT_EQ(pc_->shell().variable("PATH"), std::nullopt);
  EXPECT_TRUE(contains(cleared, "C:\\>path\nNo Path\n")) << cleared;
}

TEST_F(Shell, VerEchoAndUnknownCommands) {
  const std::string screen = type("ver{Enter}echo hello  world{Enter}echo{Enter}nosuch{Enter}");
  EXPECT_TRUE(contains(screen, "DOS version 3.30")) << screen;
  EXPECT_TRUE(contains(screen, "\nhello  world\n")) << screen;
  EXPECT_TRUE(contains(screen, "ECHO is on")) << screen;
  EXPECT_TRUE(contains(screen, "Bad command or file name")) << screen;
}

TEST_F(Shell, ComBeforeExeAndNamesWithExtension) {
  // Two programs of one name that end with different exit codes.
  drive_.write("TWIN.COM", std::vector<std::uint8_t>{0xB8, 0x01, 0x4C, 0xCD, 0x21});
  drive_.write("TWIN.EXE", std::vector<std::uint8_t>{0xB8, 0x02, 0x4C, 0xCD, 0x21});  // a .COM image named .EXE
  machine::Registers status;
  status.set_ax(0x4D00);
  type("twin{Enter}");
  EXPECT_EQ(dos_call(status).al(), 1);
  type("twin.exe{Enter}");
  EXPECT_EQ(dos_call(status).al(), 2);
}

TEST_F(Shell, MemListsProgramsAndFreeMemory) {
  const std::string screen = type("mem{Enter}");
  EXPECT_TRUE(contains(screen, "COMMAND")) << screen;
  EXPECT_TRUE(contains(screen, "bytes free")) << screen;
  EXPECT_TRUE(contains(screen, "largest free block")) << screen;
}

TEST_F(Shell, ExitEndsTheRun) {
  type("exit{Enter}");
  EXPECT_EQ(last_outcome_, frontend::HeadlessOutcome::stopped);
}

}  // namespace
