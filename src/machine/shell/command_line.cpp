#include "machine/shell/command_line.h"

#include <cctype>

namespace machine::shell {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_argument_separator(char c) { return is_blank(c) || c == ',' || c == ';' || c == '='; }
// Where a command word ends: COMMAND reads "DIR/W", "CD.." and "CD\" as a command and its
// argument, so a switch, a dot or a backslash right after a built-in's name ends the word too.
bool ends_word(char c) { return is_argument_separator(c) || c == '/' || c == '+'; }

// Built-ins whose name a dot or a backslash ends: "CD..", "MD\NEW", and "ECHO." for an empty line.
constexpr std::string_view joined_commands[] = {"CD", "MD", "RD", "CHDIR", "MKDIR", "RMDIR", "ECHO"};

}  // namespace

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim_leading(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  return text;
}

std::vector<std::string> split_pipeline(std::string_view line) {
  std::vector<std::string> commands(1);
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == '|' && !quoted) {
      commands.emplace_back();
    } else {
      commands.back().push_back(c);
    }
  }
  return commands;
}

std::optional<CommandLine> parse_command_line(std::string_view line, std::string& error) {
  CommandLine parsed;
  std::string rest;
  bool quoted = false;
  // Redirections first: they may stand anywhere on the line, except inside quotes (FIND ">").
  for (std::size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (c == '"') quoted = !quoted;
    if (quoted || (c != '<' && c != '>')) {
      rest.push_back(c);
      ++i;
      continue;
    }
    bool append = false;
    ++i;
    if (c == '>' && i < line.size() && line[i] == '>') {
      append = true;
      ++i;
    }
    while (i < line.size() && is_blank(line[i])) ++i;
    std::string name;
    while (i < line.size() && !is_blank(line[i]) && line[i] != '<' && line[i] != '>') name.push_back(line[i++]);
    if (name.empty()) {
      error = "Syntax error";
      return std::nullopt;
    }
    if (c == '<') {
      parsed.input_file = name;
    } else {
      parsed.output_file = name;
      parsed.append = append;
    }
  }
  std::size_t at = 0;
  while (at < rest.size() && is_blank(rest[at])) ++at;
  if (at == rest.size()) return std::nullopt;
  std::size_t end = at;
  while (end < rest.size() && !ends_word(rest[end])) ++end;
  std::string word = upper(std::string_view(rest).substr(at, end - at));
  for (const std::string_view d : joined_commands) {
    if (word.size() > d.size() && word.compare(0, d.size(), d) == 0 && (word[d.size()] == '.' || word[d.size()] == '\\')) {
      end = at + d.size();
      word.resize(d.size());
      break;
    }
  }
  parsed.command = word;
  parsed.tail = rest.substr(end);
  // Trailing blanks are not part of what a program is given.
  while (!parsed.tail.empty() && is_blank(parsed.tail.back())) parsed.tail.pop_back();
  return parsed;
}

std::vector<std::string> split_arguments(std::string_view tail) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : tail) {
    if (is_argument_separator(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else if (c == '/' && !word.empty()) {
      words.push_back(std::move(word));  // "A.TXT/P": the switch is a word of its own
      word = "/";
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

Switches take_switches(const std::vector<std::string>& words) {
  Switches out;
  for (const std::string& w : words) {
    if (w.size() >= 2 && w[0] == '/') {
      const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(w[1])));
      if (out.letters.find(letter) == std::string::npos) out.letters.push_back(letter);
    } else {
      out.words.push_back(w);
    }
  }
  return out;
}

}  // namespace machine::shell
