#pragma once
// The command prompt: the first process of the machine. It is host code with a real PSP and block
// of memory, reading its lines through DOS 0Ah (so DOS is busy while it waits for a key, as a
// resident program expects), and running programs through DOS exec, with < > >> redirection,
// pipes and batch files. A COMMAND.COM that a program starts runs the same code for its own process.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/dos.h"
#include "machine/shell/batch_file.h"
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
  // COMMAND.COM is a built-in program: exec finds it by this name when the drive has no such file.
  static constexpr std::string_view comspec = "C:\\COMMAND.COM";

  // The machine's first process, once start() has made it.
  explicit Shell(dos::Dos& dos) : dos_(dos) {}
  // A command interpreter for a process that exists (COMMAND.COM): its PSP, and the segment of its
  // block that holds the buffers of shell_memory.h and, at their top, the stack it runs on.
  Shell(dos::Dos& dos, std::uint16_t psp, std::uint16_t buffers) : dos_(dos), psp_(psp), buffers_(buffers) {}

  // Makes the prompt's process and starts its task; the machine's run ends when `exit` is typed.
  // False when the arena has no room for it (never on a fresh machine).
  bool start();
  // COMMAND.COM's command tail: "/C line" runs that line, anything else a prompt until EXIT.
  // The exit code to end with: the last program's.
  std::uint8_t run_tail(std::string_view tail);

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

  // ERRORLEVEL: the exit code of the last program run.
  std::uint8_t errorlevel() const { return errorlevel_; }
  void set_errorlevel(std::uint8_t code) { errorlevel_ = code; }
  bool echo() const { return echo_; }
  void set_echo(bool on) { echo_ = on; }

  // A line as typed or read from a batch file: pipes, redirection, then the command.
  void run_line(GuestDos& dos, std::string_view line);
  // Starts a batch file with its arguments (%0 first). From a running batch file it replaces that
  // one, unless it is a CALL; the lines run before this returns unless a batch file was running.
  void start_batch(GuestDos& dos, std::string name, std::vector<std::string> arguments, bool call);
  // The innermost batch file running, if any; ending the batch files (GOTO to no label).
  BatchFile* batch() { return batches_.empty() ? nullptr : &batches_.back(); }
  void end_batches();
  // Ctrl+C while batch files run: asks whether to end them, until Y or N; true when they ended.
  bool break_batches(GuestDos& dos);
  // FOR runs its command once per item and does not nest.
  bool in_for() const { return in_for_; }
  void set_in_for(bool on) { in_for_ = on; }

 private:
  void run();
  void interact(GuestDos& dos);
  void prompt(GuestDos& dos);
  void run_batches(GuestDos& dos);
  void execute(GuestDos& dos, const CommandLine& line);
  std::uint16_t environment_segment() const;

  dos::Dos& dos_;
  std::uint16_t psp_ = 0;
  std::uint16_t buffers_ = 0;
  bool exit_requested_ = false;
  bool blank_line_before_prompt_ = false;
  std::uint8_t errorlevel_ = 0;
  bool echo_ = true;
  bool in_for_ = false;
  bool running_batches_ = false;
  std::vector<BatchFile> batches_;  // outermost first; CALL adds one
};

// COMMAND.COM's trap into the shell (guest/command.asm).
void install_command_interpreter(dos::Dos& dos);

// The built-in commands, by name.
const Command* find_command(std::string_view name);

// Where a program of that name is: the current directory, then PATH, .COM before .EXE before .BAT,
// then the built-in programs. Nothing when there is none.
std::optional<std::string> find_program(Shell& shell, GuestDos& dos, std::string_view name);
// Runs a program by name with a command tail (a batch file through the shell's batch files).
// False when nothing of that name exists.
bool run_program(CommandContext& context, std::string_view name);

}  // namespace machine::shell
