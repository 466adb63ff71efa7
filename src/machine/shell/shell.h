#pragma once
// The command prompt: the first process of the machine. It is host code with a real PSP and block
// of memory, reading its lines through DOS 0Ah (so DOS is busy while it waits for a key, as a
// resident program expects), and running programs through DOS exec, with < > >> redirection.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "machine/dos/dos.h"
#include "machine/shell/command_line.h"
#include "machine/shell/guest_dos.h"

namespace machine::shell {

class Shell;

// What a built-in command works with.
struct CommandContext {
  Shell& shell;
  GuestDos& dos;
  std::string_view tail;
};

using CommandFunction = void (*)(CommandContext& context);

struct Command {
  std::string_view name;
  CommandFunction run = nullptr;
};

class Shell {
 public:
  static constexpr std::string_view comspec = "C:\\COMMAND.COM";

  explicit Shell(dos::Dos& dos) : dos_(dos) {}

  // Makes the prompt's process and starts its task; the machine's run ends when `exit` is typed.
  // False when the arena has no room for it (never on a fresh machine).
  bool start();

  dos::Dos& dos() { return dos_; }
  std::uint16_t psp() const { return psp_; }
  bool exit_requested() const { return exit_requested_; }
  void request_exit() { exit_requested_ = true; }
  // Screen handling: CLS leaves the cursor at the top, where the next prompt goes without a gap.
  void suppress_blank_line() { blank_line_before_prompt_ = false; }

  // The environment strings of the prompt's block, and changing them (SET).
  std::vector<std::string> environment() const;
  bool set_variable(std::string_view name, std::string_view value);
  std::optional<std::string> variable(std::string_view name) const;

 private:
  void run();
  void prompt(GuestDos& dos);
  void execute(GuestDos& dos, const CommandLine& line);

  dos::Dos& dos_;
  std::uint16_t psp_ = 0;
  bool exit_requested_ = false;
  bool blank_line_before_prompt_ = false;
};

// The built-in commands, by name.
const Command* find_command(std::string_view name);

// Runs a program by name (.COM before .EXE, then the built-in programs) with a command tail.
// False when nothing of that name exists.
bool run_program(CommandContext& context, std::string_view name);

}  // namespace machine::shell
