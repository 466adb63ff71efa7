#include "machine/shell/shell.h"

#include <algorithm>
#include <cctype>

#include "machine/dos/processes.h"
#include "machine/dos/psp.h"
#include "machine/shell/shell_memory.h"

namespace machine::shell {

namespace {

constexpr std::uint16_t stderr_handle = 2;
constexpr std::uint8_t open_read = 0;
constexpr std::uint8_t open_write = 1;
constexpr std::uint8_t seek_from_end = 2;

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

void print_error(GuestDos& dos, std::string_view message) {
  std::string text(message);
  text += "\r\n";
  dos.write(stderr_handle, text);
}

// Redirected standard handles for the time one command runs; the prompt's own come back after.
struct Redirection {
  std::optional<std::uint16_t> saved_input;
  std::optional<std::uint16_t> saved_output;
};

bool redirect(GuestDos& dos, const CommandLine& line, Redirection& saved) {
  if (!line.input_file.empty()) {
    const auto file = dos.open(line.input_file, open_read);
    if (!file.ok()) {
      print_error(dos, "File not found");
      return false;
    }
    const auto copy = dos.duplicate(stdin_handle);
    if (copy.ok()) saved.saved_input = *copy;
    dos.force_duplicate(*file, stdin_handle);
    dos.close(*file);
  }
  if (!line.output_file.empty()) {
    OrError<std::uint16_t> file = DosError::file_not_found;
    if (line.append) {
      file = dos.open(line.output_file, open_write);
      if (file.ok()) dos.seek(*file, seek_from_end, 0);
    }
    if (!file.ok()) file = dos.create(line.output_file);
    if (!file.ok()) {
      print_error(dos, "Access denied");
      return false;
    }
    const auto copy = dos.duplicate(stdout_handle);
    if (copy.ok()) saved.saved_output = *copy;
    dos.force_duplicate(*file, stdout_handle);
    dos.close(*file);
  }
  return true;
}

void restore(GuestDos& dos, Redirection& saved) {
  if (saved.saved_output) {
    dos.force_duplicate(*saved.saved_output, stdout_handle);
    dos.close(*saved.saved_output);
  }
  if (saved.saved_input) {
    dos.force_duplicate(*saved.saved_input, stdin_handle);
    dos.close(*saved.saved_input);
  }
  saved = {};
}

bool is_drive_change(std::string_view word) { return word.size() == 2 && word[1] == ':'; }

}  // namespace

bool Shell::start() {
  const auto psp = dos_.processes().create_root(
      memory::block_paragraphs, memory::environment_paragraphs,
      {"COMSPEC=" + std::string(comspec), "PATH=C:\\", "PROMPT=$P$G"}, "COMMAND");
  if (!psp) return false;
  psp_ = *psp;
  Machine& machine = dos_.machine();
  Registers base;
  base.cs = machine.idle_loop().segment;
  base.eip = machine.idle_loop().offset;
  base.ss = base.ds = base.es = psp_;
  base.esp = memory::stack_top;
  base.eflags = 0x0202;
  machine.start_task([this] { run(); }, base, psp_, true);
  return true;
}

void Shell::run() {
  GuestDos dos(dos_.machine(), psp_);
  while (!exit_requested_) {
    prompt(dos);
    const std::string line = dos.read_line();
    dos.print("\n");  // 0Ah echoed the CR only
    blank_line_before_prompt_ = false;
    std::string error;
    const auto parsed = parse_command_line(line, error);
    if (!error.empty()) print_error(dos, error);
    if (!parsed) continue;
    blank_line_before_prompt_ = true;
    execute(dos, *parsed);
  }
}

void Shell::prompt(GuestDos& dos) {
  std::string text = blank_line_before_prompt_ ? "\n" : "";
  text += "C:\\" + dos.current_directory() + ">";
  dos.print(text);
}

void Shell::execute(GuestDos& dos, const CommandLine& line) {
  if (is_drive_change(line.command)) {
    if (line.command != "C:") print_error(dos, "Invalid drive");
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
  restore(dos, saved);
}

std::vector<std::string> Shell::environment() const {
  const Memory& m = dos_.machine().memory();
  const std::uint16_t segment = m.read16(psp_, dos::psp::environment);
  std::vector<std::string> strings;
  std::uint16_t at = 0;
  while (at < memory::environment_paragraphs * 16) {
    std::string s = m.read_string({segment, at}, memory::environment_paragraphs * 16u - at);
    if (s.empty()) break;
    at = static_cast<std::uint16_t>(at + s.size() + 1);
    strings.push_back(std::move(s));
  }
  return strings;
}

std::optional<std::string> Shell::variable(std::string_view name) const {
  const std::string key = upper(name) + "=";
  for (const std::string& s : environment())
    if (s.compare(0, key.size(), key) == 0) return s.substr(key.size());
  return std::nullopt;
}

bool Shell::set_variable(std::string_view name, std::string_view value) {
  const std::string key = upper(name) + "=";
  std::vector<std::string> strings = environment();
  std::erase_if(strings, [&](const std::string& s) { return s.compare(0, key.size(), key) == 0; });
  if (!value.empty()) strings.push_back(key + std::string(value));
  std::size_t bytes = 1;
  for (const std::string& s : strings) bytes += s.size() + 1;
  if (bytes > memory::environment_paragraphs * 16u) return false;
  Memory& m = dos_.machine().memory();
  const std::uint16_t segment = m.read16(psp_, dos::psp::environment);
  std::uint16_t at = 0;
  for (const std::string& s : strings) {
    for (const char c : s) m.write8(segment, at++, static_cast<std::uint8_t>(c));
    m.write8(segment, at++, 0);
  }
  while (at < memory::environment_paragraphs * 16) m.write8(segment, at++, 0);
  return true;
}

}  // namespace machine::shell
