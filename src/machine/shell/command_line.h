#pragma once
// A line typed at the prompt, taken apart: the command word, the text after it (which a program
// gets as its command tail), and the redirections < > >>, which the prompt sets up itself.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine::shell {

struct CommandLine {
  std::string command;      // upper case, as typed otherwise ("FIND", "C:\TOOLS\MASM.EXE")
  std::string tail;         // after the command word, redirections taken out; its leading blank kept
  std::string input_file;   // < NAME
  std::string output_file;  // > NAME or >> NAME
  bool append = false;      // >>
};

// The line's commands, split at each | that is not inside quotes: a pipe between them.
std::vector<std::string> split_pipeline(std::string_view line);

// Nothing for an empty line; a redirection without a name is an error (`error` says so).
std::optional<CommandLine> parse_command_line(std::string_view line, std::string& error);

// The tail's words, split at blanks, tabs, commas, semicolons and equals signs.
std::vector<std::string> split_arguments(std::string_view tail);

// "/W" and the like out of a word list, upper case, and the rest in order.
struct Switches {
  std::vector<std::string> words;
  std::string letters;  // each switch letter once, upper case
};
Switches take_switches(const std::vector<std::string>& words);

// Upper case of ASCII text.
std::string upper(std::string_view text);
// The text after its leading blanks and tabs.
std::string_view trim_leading(std::string_view text);

}  // namespace machine::shell
