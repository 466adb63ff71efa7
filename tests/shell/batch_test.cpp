// Batch files end to end: typed at the prompt, their output read back from the drive or the screen.
#include <gtest/gtest.h>

#include "../support/guest_programs.h"
#include "../support/pc_test.h"
#include "machine/shell/batch_file.h"

namespace {

using test_support::contains;

class Batch : public test_support::PcTest {
 protected:
  // Lines with CR LF, as an editor of the time writes them.
  void write_batch(const std::string& name, std::initializer_list<std::string_view> lines) {
    std::string text;
    for (const std::string_view line : lines) text += std::string(line) + "\r\n";
    drive_.write(name, text);
  }
};

TEST_F(Batch, EveryStatementInOneFile) {
  std::filesystem::create_directory(drive_.path() / "TOOLS");
  drive_.write("TOOLS/SEVEN.COM", test_support::exit_program(7));
  drive_.write("A.DAT", "data");
  write_batch("ALL.BAT", {
                             "@echo off",
                             "rem nothing to see here",
                             "echo %0 got %1 %2",
                             "shift",
                             "echo then %1",
                             "set GREETING=hi",
                             "echo %GREETING% %NOSUCH%end 100%%",
                             "if \"%1\"==\"b\" echo equal",
                             "if not %1==x echo not equal",
                             "if exist a.dat echo a.dat exists",
                             "if not exist no.dat echo no.dat missing",
                             "set PATH=C:\\TOOLS",
                             "seven",
                             "if errorlevel 7 echo level 7",
                             "if not errorlevel 8 echo below 8",
                             "if errorlevel 8 echo wrong",
                             "for %%f in (*.dat one,two) do echo for %%f",
                             "call sub x y",
                             "echo back",
                             "pause",
                             "goto end",
                             "echo skipped",
                             ":end",
                             "echo done",
                         });
  write_batch("SUB.BAT", {"echo in sub %1 %2"});
  boot();
  type("all a b > out.txt{Enter}x");
  EXPECT_EQ(drive_.read("OUT.TXT"),
            "ALL got a b\r\n"
            "then b\r\n"
            "hi end 100%\r\n"
            "equal\r\n"
            "not equal\r\n"
            "a.dat exists\r\n"
            "no.dat missing\r\n"
            "level 7\r\n"
            "below 8\r\n"
            "for A.DAT\r\n"
            "for one\r\n"
            "for two\r\n"
            "in sub x y\r\n"
            "back\r\n"
            "Strike a key when ready . . . \r\n"
            "done\r\n");
  EXPECT_EQ(pc_->shell().errorlevel(), 7);
}

TEST_F(Batch, EchoShowsEachLineAfterThePromptUnlessAtSignOrEchoOff) {
  write_batch("SHOW.BAT", {"echo shown", "@echo quiet", "echo off", "echo after off"});
  boot();
  const std::string screen = type("show{Enter}echo{Enter}");
  EXPECT_TRUE(contains(screen, "C:\\>echo shown\nshown\n")) << screen;
  EXPECT_TRUE(contains(screen, "\nquiet\n")) << screen;
  EXPECT_FALSE(contains(screen, "@echo")) << screen;
  EXPECT_FALSE(contains(screen, ">echo after off")) << screen;
  // The prompt's own ECHO state comes back when the batch file ends.
  EXPECT_TRUE(contains(screen, "C:\\>echo\nECHO is on")) << screen;
}

TEST_F(Batch, StringComparisonTakesBlanksAroundTheEquals) {
  boot();
  const std::string screen = type(
      "if \"a\" == \"a\" echo spaced{Enter}if a ==a echo left{Enter}if a== b echo wrong{Enter}"
      "if not a == b echo differ{Enter}if a b==a echo broken{Enter}");
  EXPECT_TRUE(contains(screen, "\nspaced\n")) << screen;
  EXPECT_TRUE(contains(screen, "\nleft\n")) << screen;
  EXPECT_TRUE(contains(screen, "\ndiffer\n")) << screen;
  EXPECT_FALSE(contains(screen, "\nwrong")) << screen;
  EXPECT_TRUE(contains(screen, "C:\\>if a b==a echo broken\nSyntax error\n")) << screen;
}

TEST_F(Batch, ChainingDoesNotReturnAndAMissingLabelEndsTheBatch) {
  write_batch("FIRST.BAT", {"@echo off", "second", "echo never"});
  write_batch("SECOND.BAT", {"echo in second", "goto nowhere", "echo never"});
  boot();
  const std::string screen = type("first{Enter}");
  EXPECT_TRUE(contains(screen, "in second\nLabel not found\n")) << screen;
  EXPECT_FALSE(contains(screen, "\nnever")) << screen;
}

TEST_F(Batch, CtrlCAsksWhetherToEndTheBatch) {
  write_batch("LOOP.BAT", {"@echo off", ":top", "goto top"});
  write_batch("WAITS.BAT", {"@echo off", "pause", "echo never"});
  boot();
  // Between lines: N goes on, Y ends it.
  const std::string loop = type("loop{Enter}{Press Ctrl+c}n{Press Ctrl+c}yecho after{Enter}");
  EXPECT_TRUE(contains(loop, "^C\nTerminate batch job (Y/N)? N\n^C\nTerminate batch job (Y/N)? Y\n")) << loop;
  EXPECT_TRUE(contains(loop, "C:\\>echo after\nafter\n")) << loop;
  // At PAUSE.
  const std::string paused = type("cls{Enter}waits{Enter}{Press Ctrl+c}y");
  EXPECT_TRUE(contains(paused, "Strike a key when ready . . . ^C\nTerminate batch job (Y/N)? Y\n")) << paused;
  EXPECT_FALSE(contains(paused, "never")) << paused;
}

TEST_F(Batch, AutoexecRunsAtStartUp) {
  write_batch("AUTOEXEC.BAT", {"@echo started by %0"});
  boot();
  const std::string screen = type("");
  EXPECT_TRUE(contains(screen, "started by AUTOEXEC\n\nC:\\>")) << screen;
}

TEST(BatchLine, Expansion) {
  machine::shell::BatchFile batch{"C:\\T.BAT", {"T", "one", "two"}};
  batch.shift = 1;
  const auto variable = [](std::string_view name) -> std::optional<std::string> {
    if (name == "HOME") return "C:\\HOME";
    return std::nullopt;
  };
  struct Case {
    std::string_view line;
    std::string_view expanded;
  };
  const Case cases[] = {
      {"%0 %1 %2 %9", "one two  "},     // after one SHIFT; beyond the last argument: nothing
      {"%HOME%\\x", "C:\\HOME\\x"},
      {"[%UNSET%]", "[]"},
      {"100%% sure", "100% sure"},
      {"for %%f in", "for %f in"},
      {"50% off", "50 off"},             // a % that no second one closes goes
      {"end%", "end"},
  };
  for (const Case& c : cases) EXPECT_EQ(machine::shell::expand_batch_line(c.line, batch, variable), c.expanded) << c.line;
}

}  // namespace
