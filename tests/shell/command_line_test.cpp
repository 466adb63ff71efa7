// Taking a typed line apart: the command word, the tail a program gets, and the redirections.
#include <gtest/gtest.h>

#include "machine/shell/command_line.h"

namespace {

using machine::shell::parse_command_line;

struct LineCase {
  const char* line;
  const char* command;
  const char* tail;
  const char* input;
  const char* output;
  bool append;
};

TEST(CommandLine, WordsTailAndRedirections) {
  const LineCase cases[] = {
      {"dir", "DIR", "", "", "", false},
      {"  dir /w  ", "DIR", " /w", "", "", false},
      {"dir/w", "DIR", "/w", "", "", false},
      {"cd..", "CD", "..", "", "", false},
      {"cd\\sub", "CD", "\\sub", "", "", false},
      {"md\\new", "MD", "\\new", "", "", false},
      {"echo.", "ECHO", ".", "", "", false},
      {"ECHO.done", "ECHO", ".done", "", "", false},
      {"masm rip.asm,rip.obj,rip.lst;", "MASM", " rip.asm,rip.obj,rip.lst;", "", "", false},
      {"sort < in.txt > out.txt", "SORT", "", "in.txt", "out.txt", false},
      {"sort<in.txt>>out.txt /r", "SORT", " /r", "in.txt", "out.txt", true},
      {"find \">\" a.txt", "FIND", " \">\" a.txt", "", "", false},
      {"c:\\tools\\masm.exe x;", "C:\\TOOLS\\MASM.EXE", " x;", "", "", false},
      {"cdrom", "CDROM", "", "", "", false},
  };
  for (const LineCase& c : cases) {
    std::string error;
    const auto parsed = parse_command_line(c.line, error);
    ASSERT_TRUE(parsed.has_value()) << c.line;
    EXPECT_EQ(error, "") << c.line;
    EXPECT_EQ(parsed->command, c.command) << c.line;
    EXPECT_EQ(parsed->tail, c.tail) << c.line;
    EXPECT_EQ(parsed->input_file, c.input) << c.line;
    EXPECT_EQ(parsed->output_file, c.output) << c.line;
    EXPECT_EQ(parsed->append, c.append) << c.line;
  }
}

TEST(CommandLine, PipesSplitOutsideQuotesOnly) {
  using machine::shell::split_pipeline;
  using Parts = std::vector<std::string>;
  EXPECT_EQ(split_pipeline("dir"), Parts{"dir"});
  EXPECT_EQ(split_pipeline("type a | sort|find \"x\""), (Parts{"type a ", " sort", "find \"x\""}));
  EXPECT_EQ(split_pipeline("find \"|\" a.txt | sort"), (Parts{"find \"|\" a.txt ", " sort"}));
  EXPECT_EQ(split_pipeline("dir |"), (Parts{"dir ", ""}));
}

TEST(CommandLine, EmptyLinesAndMissingNames) {
  std::string error;
  EXPECT_FALSE(parse_command_line("", error).has_value());
  EXPECT_FALSE(parse_command_line("   \t", error).has_value());
  EXPECT_EQ(error, "");
  EXPECT_FALSE(parse_command_line("dir >", error).has_value());
  EXPECT_EQ(error, "Syntax error");
}

TEST(CommandLine, ArgumentsAndSwitches) {
  const auto words = machine::shell::split_arguments(" a.txt,b.txt/p /W;c");
  const std::vector<std::string> expected = {"a.txt", "b.txt", "/p", "/W", "c"};
  EXPECT_EQ(words, expected);
  const auto switches = machine::shell::take_switches(words);
  EXPECT_EQ(switches.letters, "PW");
  const std::vector<std::string> rest = {"a.txt", "b.txt", "c"};
  EXPECT_EQ(switches.words, rest);
}

}  // namespace
