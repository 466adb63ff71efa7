#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <vector>

namespace cli {
namespace {

bool in_place(const CommandOption& option) { return !option.name.starts_with('-'); }

// The help opens with the command's own usage lines rather than one made from the options.
class UsageFirst : public CLI::Formatter {
 public:
  explicit UsageFirst(std::string usage) : usage_(std::move(usage)) {}
  std::string make_usage(const CLI::App*, std::string) const override { return "usage: " + usage_ + "\n"; }

 private:
  std::string usage_;
};

// A short option says little on its own, so a message names it with its value: "-o FILE".
std::string called(const CommandOption& option) {
  std::string name(option.name);
  if (!option.name.starts_with("--") && !option.value.empty()) name += " " + std::string(option.value);
  return name;
}

// What is needed and missing, the first word in place alone, else every option: "--at and
// --length are needed".
std::string missing_words(const CommandTable& table, const CommandWords& words) {
  std::vector<std::string> options;
  for (const CommandOption& option : table.options) {
    if (!option.needed || words.has(option.name)) continue;
    if (in_place(option)) return "no " + std::string(option.name) + " given";
    options.push_back(called(option));
  }
  std::string text;
  for (std::size_t i = 0; i < options.size(); ++i)
    text += (i == 0 ? "" : i + 1 == options.size() ? " and " : ", ") + options[i];
  return text.empty() ? text : text + (options.size() == 1 ? " is needed" : " are needed");
}

// A word the table does not take: an unknown option, or one word too many in place.
std::string unexpected_word(const CommandTable& table, const std::string& word) {
  if (word.size() > 1 && word.starts_with('-')) return "unknown option " + word;
  const CommandOption* last = nullptr;
  for (const CommandOption& option : table.options)
    if (in_place(option)) last = &option;
  if (last == nullptr) return "unknown argument " + word;
  return "more than one " + std::string(last->name) + " given: " + word;
}

}  // namespace

int usage_error(const CommandTable& table, const std::string& problem) {
  if (table.command.empty())
    std::fprintf(stderr, "memsnatcher: %s\nusage: %.*s\n", problem.c_str(),
                 static_cast<int>(table.usage.size()), table.usage.data());
  else
    std::fprintf(stderr, "memsnatcher %.*s: %s\nusage: %.*s\n", static_cast<int>(table.command.size()),
                 table.command.data(), problem.c_str(), static_cast<int>(table.usage.size()),
                 table.usage.data());
  return usage_status;
}

std::optional<CommandWords> read_command_line(const CommandTable& table, int argc, char** argv, int& status) {
  CLI::App app;
  app.name(table.command.empty() ? "memsnatcher" : "memsnatcher " + std::string(table.command));
  app.formatter(std::make_shared<UsageFirst>(std::string(table.usage)));
  app.footer(std::string(table.footer));
  // Unknown words are collected and named in our own message, not thrown.
  app.allow_extras();
  std::map<std::string, std::string, std::less<>> values;
  std::vector<std::pair<std::string_view, CLI::Option*>> registered;
  for (const CommandOption& option : table.options) {
    const std::string name(option.name);
    const std::string help(option.help);
    CLI::Option* added = nullptr;
    if (!in_place(option) && option.value.empty()) {
      added = app.add_flag(name, help);
    } else {
      added = app.add_option(name, values[name], help)
                  ->type_name(std::string(option.value))
                  ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
    if (option.needed) added->required();
    registered.emplace_back(option.name, added);
  }

  CommandWords words;
  const auto collect = [&] {
    for (const auto& [name, added] : registered)
      if (added->count() > 0) words.given[std::string(name)] = values[std::string(name)];
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    status = 0;
    return std::nullopt;
  } catch (const CLI::RequiredError&) {
    // Named after what else is wrong: a mistyped option explains a missing one.
    collect();
    status = usage_error(table, app.remaining().empty() ? missing_words(table, words)
                                                        : unexpected_word(table, app.remaining().front()));
    return std::nullopt;
  } catch (const CLI::ParseError& error) {
    const std::string what = error.what();
    for (const CommandOption& option : table.options)
      if (what.starts_with(std::string(option.name) + ":")) {
        status = usage_error(table, std::string(option.name) + " needs a value");
        return std::nullopt;
      }
    status = usage_error(table, what);
    return std::nullopt;
  }
  if (!app.remaining().empty()) {
    status = usage_error(table, unexpected_word(table, app.remaining().front()));
    return std::nullopt;
  }
  collect();
  status = 0;
  return words;
}

}  // namespace cli
