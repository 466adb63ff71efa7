/*
 * Runs the command prompt as host code on a machine task: start creates the root process, and run
 * tries the autoexec batch file before looping over typed lines. Typed and batch lines share
 * run_line, which splits pipes and leaves redirection, dispatch and cleanup to execute. Batch
 * files form a stack that a single run_batches loop drains, so commands that start or end one only
 * change that stack. Variables live in the guest's environment block, which is parsed for each
 * lookup and rewritten as a whole for each change.
 */
#include "machine/shell/shell.h"

#include <algorithm>
#include <cctype>

#include "machine/dos/arena.h"
#include "machine/dos/console_io.h"
#include "machine/dos/processes.h"
#include "machine/dos/psp.h"
#include "machine/shell/redirection.h"
#include "machine/shell/shell_memory.h"

namespace machine::shell {

namespace {

constexpr std::string_view autoexec = "\\AUTOEXEC.BAT";

// Only the length and the colon count, so "A:" and "1:" both match and execute turns them down,
// while "C:\X" does not match.
bool is_drive_change(std::string_view word) { return word.size() == 2 && word[1] == ':'; }

}  // namespace

bool Shell::start() {
  const auto psp = dos_.processes().create_root(
      memory::block_paragraphs, memory::environment_paragraphs,
      {"COMSPEC=" + std::string(comspec), "PATH=C:\\", "PROMPT=$P$G"}, "COMMAND");
  if (!psp) return false;
  // The buffer offsets start at 0x100, above the PSP, so one segment serves for both here.
  psp_ = buffers_ = *psp;
  Machine& machine = dos_.machine();
  Registers base;
  base.cs = machine.idle_loop().segment;
  base.eip = machine.idle_loop().offset;
  // Guest calls push their return onto the SS:ESP the machine holds, so these must point at the
  // top of the prompt's own block before the task starts.
  base.ss = base.ds = base.es = psp_;
  base.esp = memory::stack_top;
  base.eflags = 0x0202;
  machine.start_task([this] { run(); }, base, psp_, true);
  return true;
}

void Shell::run() {
  GuestDos dos(dos_.machine(), buffers_);
  if (const auto found = dos.attributes(autoexec); found.ok() && (*found & attribute::directory) == 0)
    start_batch(dos, "C:" + std::string(autoexec), {"AUTOEXEC"}, false);
  // Reached once the autoexec lines have all run; if one of them was EXIT, the loop ends before
  // its first prompt.
  interact(dos);
}

void Shell::interact(GuestDos& dos) {
  dos::ConsoleDevice& console = dos_.console();
  while (!exit_requested_) {
    if (echo_) prompt(dos);
    // On for this read alone, so the programs that run_line starts do not run with it. A break
    // drops whatever was typed.
    console.set_break_ends_line(true);
    const std::string line = dos.read_line();
    console.set_break_ends_line(false);
    if (console.take_break()) {
      blank_line_before_prompt_ = true;
      continue;
    }
    dos.print("\n");  // 0Ah echoed the CR only
    blank_line_before_prompt_ = false;
    run_line(dos, line);
  }
}

void Shell::prompt(GuestDos& dos) {
  std::string text = blank_line_before_prompt_ ? "\n" : "";
  text += "C:\\" + dos.current_directory() + ">";
  dos.print(text);
}

void Shell::run_line(GuestDos& dos, std::string_view text) {
  const std::vector<std::string> parts = split_pipeline(text);
  std::vector<CommandLine> commands;
  for (const std::string& part : parts) {
    std::string error;
    auto parsed = parse_command_line(part, error);
    // An empty command is harmless alone but an error within a pipe. Every part is parsed before
    // the first one runs, so a mistake in the last leaves nothing half done.
    if (!error.empty() || (!parsed && parts.size() > 1)) {
      print_error(dos, error.empty() ? "Syntax error" : error);
      blank_line_before_prompt_ = true;
      return;
    }
    if (!parsed) return;
    commands.push_back(std::move(*parsed));
  }
  // Set before the commands run, so that CLS can still clear it.
  blank_line_before_prompt_ = true;
  // Each command of a pipe writes a file on the drive that the next one then reads.
  std::optional<std::string> from_before;
  // For A | B | C: A writes file 1, B reads 1 and writes 2, then 1 is removed; C reads 2, then 2
  // is removed.
  for (std::size_t i = 0; i < commands.size() && !exit_requested_; ++i) {
    CommandLine& command = commands[i];
    std::optional<std::string> to_next;
    if (i + 1 < commands.size()) {
      to_next = make_pipe_file(dos);
      if (!to_next) {
        print_error(dos, "Intermediate file error during pipe");
        break;
      }
      // A redirection typed by the user wins over the pipe, on this side and on the input side
      // below.
      if (command.output_file.empty()) command.output_file = *to_next;
    }
    if (from_before && command.input_file.empty()) command.input_file = *from_before;
    execute(dos, command);
    if (from_before) dos.remove(*from_before);
    from_before = to_next;
  }
  // Only a pipe cut short by EXIT or by a failed pipe file still has one to remove here.
  if (from_before) dos.remove(*from_before);
}

void Shell::execute(GuestDos& dos, const CommandLine& line) {
  if (is_drive_change(line.command)) {
    if (line.command != "C:") print_error(dos, "Invalid drive specification");
    return;
  }
  Redirection saved;
  if (redirect(dos, line, saved)) {
    CommandContext context{*this, dos, line.tail};
    if (const Command* command = find_command(line.command)) {
      command->run(context);
    } else if (!run_program(context, line.command)) {
      print_error(dos, "Bad command or file name");
    }
  }
  // Runs after a failed redirect too, to undo what it had already changed.
  restore(dos, saved);
}

void Shell::start_batch(GuestDos& dos, std::string name, std::vector<std::string> arguments, bool call) {
  BatchFile batch{std::move(name), std::move(arguments)};
  // Every batch file carries the echo state from before the outermost one. If A turns echo off and
  // then names B, B replaces A but still restores the echo that A found.
  batch.echo_before = batches_.empty() ? echo_ : batches_.front().echo_before;
  if (!call && !batches_.empty()) {
    batches_.back() = std::move(batch);  // a batch file named in another one takes its place
  } else {
    batches_.push_back(std::move(batch));
  }
  // Within a running batch file the loop is already active further up the call stack and picks up
  // the new top by itself.
  if (!running_batches_) run_batches(dos);
}

bool Shell::break_batches(GuestDos& dos) {
  dos.print("^C\n");
  for (;;) {
    dos.print("Terminate batch job (Y/N)? ");
    const char answer = static_cast<char>(std::toupper(dos.read_key()));
    if (answer == 'Y' || answer == 'N') {
      dos.print(std::string(1, answer) + "\n");
      if (answer == 'Y') end_batches();
      return answer == 'Y';
    }
    dos.print("\n");
  }
}

void Shell::end_batches() {
  if (!batches_.empty()) echo_ = batches_.front().echo_before;
  batches_.clear();
}

void Shell::run_batches(GuestDos& dos) {
  running_batches_ = true;
  const auto variable = [this](std::string_view name) { return this->variable(name); };
  while (!batches_.empty() && !exit_requested_) {
    if (dos.break_typed() && break_batches(dos)) break;
    // Fetched anew for each line and not used after run_line, which may grow, replace or clear the
    // vector.
    BatchFile& batch = batches_.back();
    const auto line = read_batch_line(dos, batch);
    if (!line) {
      // A called file's ECHO OFF stays in force in its caller; only the last file to end restores
      // echo.
      if (batches_.size() == 1) echo_ = batch.echo_before;
      batches_.pop_back();
      continue;
    }
    std::string text = expand_batch_line(*line, batch, variable);
    // A view into text, which has to outlive run_line.
    std::string_view command = trim_leading(text);
    if (command.empty() || command.front() == ':') continue;  // labels are GOTO's, not commands
    const bool quiet = command.front() == '@';
    if (quiet) command.remove_prefix(1);
    if (echo_ && !quiet) {
      prompt(dos);
      dos.print(std::string(command) + "\n");
    }
    run_line(dos, command);
  }
  running_batches_ = false;
}

std::uint16_t Shell::environment_segment() const { return dos_.machine().memory().read16(psp_, dos::psp::environment); }

std::vector<std::string> Shell::environment() const {
  const platform::Memory& m = dos_.machine().memory();
  const std::uint16_t segment = environment_segment();
  std::vector<std::string> strings;
  std::uint16_t at = 0;
  // An empty string ends the list: "A=1", 0, "B=2", 0, 0 yields strings at offsets 0 and 4 and
  // stops at 8.
  while (at < memory::environment_paragraphs * 16) {
    std::string s = m.read_string({segment, at}, memory::environment_paragraphs * 16u - at);
    if (s.empty()) break;
    at = static_cast<std::uint16_t>(at + s.size() + 1);
    strings.push_back(std::move(s));
  }
  return strings;
}

std::optional<std::string> Shell::variable(std::string_view name) const {
  // With the equals sign in the key, PATH does not match PATHS=X.
  const std::string key = upper(name) + "=";
  for (const std::string& s : environment())
    if (s.compare(0, key.size(), key) == 0) return s.substr(key.size());
  return std::nullopt;
}

bool Shell::set_variable(std::string_view name, std::string_view value) {
  const std::string key = upper(name) + "=";
  std::vector<std::string> strings = environment();
  // The old entry goes first, so a changed variable moves to the end and an empty value deletes
  // it.
  std::erase_if(strings, [&](const std::string& s) { return s.compare(0, key.size(), key) == 0; });
  if (!value.empty()) strings.push_back(key + std::string(value));
  // Starts at 1 for the zero that ends the list: "A=1" and "B=22" need 1 + 4 + 5 = 10 bytes.
  std::size_t bytes = 1;
  for (const std::string& s : strings) bytes += s.size() + 1;
  // The block is as large as its arena header says: the first prompt's has room to grow, the
  // copy a COMMAND.COM gets from its parent only what the strings took.
  platform::Memory& m = dos_.machine().memory();
  const std::uint16_t segment = environment_segment();
  const std::uint32_t room = std::uint32_t{dos_.arena().read(static_cast<std::uint16_t>(segment - 1)).size_paragraphs} * 16;
  // Checked before the first write, so a refusal leaves the old environment whole.
  if (bytes > std::min<std::uint32_t>(room, memory::environment_paragraphs * 16u)) return false;
  std::uint16_t at = 0;
  for (const std::string& s : strings) {
    for (const char c : s) m.write8(segment, at++, static_cast<std::uint8_t>(c));
    m.write8(segment, at++, 0);
  }
  while (at < room && at < memory::environment_paragraphs * 16) m.write8(segment, at++, 0);
  return true;
}

}  // namespace machine::shell
