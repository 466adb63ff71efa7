// REM, PAUSE, GOTO, SHIFT, IF, FOR and CALL: the commands of batch files (IF, FOR and CALL work
// at the prompt too).
#include <cctype>
#include <cstdlib>

#include "machine/dos/console_io.h"
#include "machine/shell/commands.h"
#include "machine/shell/redirection.h"

namespace machine::shell {

namespace {


bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The first word of `text`, up to a blank, and `text` moved past it and the blanks after it.
std::string_view take_word(std::string_view& text) {
  text = trim_leading(text);
  std::size_t end = 0;
  while (end < text.size() && !is_blank(text[end])) ++end;
  const std::string_view word = text.substr(0, end);
  text = trim_leading(text.substr(end));
  return word;
}

bool is_keyword(std::string_view word, std::string_view keyword) { return upper(word) == keyword; }

bool has_wildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

struct Condition {
  bool holds = false;
  std::string_view command;  // what runs when it holds
};

// ERRORLEVEL n, EXIST name or string1==string2, and what follows; nothing when it reads as none.
std::optional<Condition> read_condition(CommandContext& context, std::string_view text) {
  std::string_view rest = trim_leading(text);
  const std::string_view first = take_word(text);
  if (is_keyword(first, "ERRORLEVEL")) {
    const std::string_view number = take_word(text);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    const int level = std::atoi(std::string(number).c_str());
    return Condition{context.shell.errorlevel() >= level, text};
  }
  if (is_keyword(first, "EXIST")) {
    const std::string_view name = take_word(text);
    if (name.empty()) return std::nullopt;
    const bool exists = !context.dos.find_all(name, 0).empty();
    return Condition{exists, text};
  }
  // string1==string2: the first string ends at "==", the second at a blank; blanks around the
  // "==" only separate ("%1" == "" is as good as "%1"=="").
  const std::size_t equals = rest.find("==");
  if (equals == std::string_view::npos) return std::nullopt;
  std::string_view left = rest.substr(0, equals);
  while (!left.empty() && is_blank(left.back())) left.remove_suffix(1);
  if (left.empty() || left.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
  rest.remove_prefix(equals + 2);
  const std::string_view right = take_word(rest);
  return Condition{left == right, rest};
}

}  // namespace

void rem_command(CommandContext&) {}

void pause_command(CommandContext& context) {
  GuestDos& dos = context.dos;
  if (dos.strike_a_key() == dos::key_ctrl_c && context.shell.batch() != nullptr) {
    context.shell.break_batches(dos);
    return;
  }
  dos.print("\n");
}

void goto_command(CommandContext& context) {
  BatchFile* batch = context.shell.batch();
  if (batch == nullptr) return;
  std::string_view tail = context.tail;
  const std::string_view label = take_word(tail);
  if (!go_to_label(context.dos, *batch, label)) {
    print_error(context.dos, "Label not found");
    context.shell.end_batches();
  }
}

void shift_command(CommandContext& context) {
  if (BatchFile* batch = context.shell.batch()) ++batch->shift;
}

void if_command(CommandContext& context) {
  std::string_view text = trim_leading(context.tail);
  bool negate = false;
  std::string_view after_not = text;
  if (is_keyword(take_word(after_not), "NOT")) {
    negate = true;
    text = after_not;
  }
  const auto condition = read_condition(context, text);
  if (!condition || condition->command.empty()) {
    print_error(context.dos, "Syntax error");
    return;
  }
  if (condition->holds != negate) context.shell.run_line(context.dos, condition->command);
}

void for_command(CommandContext& context) {
  // FOR %v IN (set) DO command: in a batch file %%v, which its expansion made %v already.
  std::string_view text = trim_leading(context.tail);
  const std::string_view variable = take_word(text);
  const bool named = variable.size() == 2 && variable[0] == '%';
  const bool in = is_keyword(take_word(text), "IN");
  const std::size_t open = text.find('(');
  const std::size_t close = text.find(')');
  if (!named || !in || open != 0 || close == std::string_view::npos) {
    print_error(context.dos, "Syntax error");
    return;
  }
  const std::string_view set = text.substr(1, close - 1);
  std::string_view rest = text.substr(close + 1);
  if (!is_keyword(take_word(rest), "DO") || rest.empty()) {
    print_error(context.dos, "Syntax error");
    return;
  }
  if (context.shell.in_for()) {
    print_error(context.dos, "FOR cannot be nested");
    return;
  }
  std::vector<std::string> items;
  for (const std::string& word : split_arguments(set)) {
    if (!has_wildcards(word)) {
      items.push_back(word);
      continue;
    }
    for (const FoundEntry& entry : context.dos.find_all(word, 0)) items.push_back(directory_part(word) + entry.name);
  }
  const std::string command(rest);
  context.shell.set_in_for(true);
  for (const std::string& item : items) {
    std::string line;
    for (std::size_t i = 0; i < command.size(); ++i) {
      if (command.compare(i, variable.size(), variable) == 0) {
        line += item;
        i += variable.size() - 1;
      } else {
        line.push_back(command[i]);
      }
    }
    context.shell.run_line(context.dos, line);
    if (context.shell.exit_requested()) break;
  }
  context.shell.set_in_for(false);
}

void call_command(CommandContext& context) {
  // A batch file named here comes back to the line after CALL; anything else runs as typed.
  std::string error;
  const auto line = parse_command_line(context.tail, error);
  if (line && !find_command(line->command)) {
    const auto program = find_program(context.shell, context.dos, line->command);
    if (program && program->ends_with(".BAT")) {
      std::vector<std::string> arguments{line->command};
      for (std::string& word : split_arguments(line->tail)) arguments.push_back(std::move(word));
      context.shell.start_batch(context.dos, *program, std::move(arguments), true);
      return;
    }
  }
  context.shell.run_line(context.dos, context.tail);
}

}  // namespace machine::shell
