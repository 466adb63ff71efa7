#pragma once
// The binary's command lines: each command is a table of the words it takes, read by one parser.
// The parser knows names, values and what is needed; what a value means (an address, a count)
// each command reads for itself, with its own message.
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cli {

// Exit status for a command line that cannot be run as given.
inline constexpr int usage_status = 2;

// One word of a command: an option with a value ("--at" "SEG:OFF"), a flag (no value), or a
// word in its place (a name without dashes: "IMAGE").
struct CommandOption {
  std::string_view name;
  std::string_view value;  // what the help calls the value; empty for a flag or a word in place
  std::string_view help;
  bool needed = false;
};

struct CommandTable {
  std::string_view command;  // "dump"; empty for the machine's own command line
  std::string_view usage;    // one line, or several each after "       "
  std::span<const CommandOption> options;
  std::string_view footer = {};  // printed after the options by --help
};

// What a command line gave, by name: "--at" -> "1000:0100", "IMAGE" -> "dump.bin", a flag -> "".
// Of an option given twice the last value counts.
struct CommandWords {
  std::map<std::string, std::string, std::less<>> given;

  bool has(std::string_view name) const { return given.find(name) != given.end(); }
  const std::string& at(std::string_view name) const { return given.find(name)->second; }
};

// Reads argv[1..] (argv[0] is the program or the command) by the table. Nothing, with `status`,
// when there is nothing to run: 0 after --help printed the usage and the options on standard
// output, usage_status after a message and the usage on standard error.
std::optional<CommandWords> read_command_line(const CommandTable& table, int argc, char** argv, int& status);

// "memsnatcher COMMAND: PROBLEM" and the usage on standard error; returns usage_status.
int usage_error(const CommandTable& table, const std::string& problem);

}  // namespace cli
