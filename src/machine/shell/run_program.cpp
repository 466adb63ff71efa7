// Running a program by name: the current directory first, then each directory of PATH, .COM
// before .EXE before .BAT; then the built-in programs. The child gets the command tail and its
// first two arguments parsed into the FCBs of its PSP, as COMMAND passes them; a batch file runs
// in the shell, with the tail's words as its arguments.
#include <algorithm>
#include <cctype>

#include "machine/shell/commands.h"
#include "machine/shell/shell_memory.h"

namespace machine::shell {

namespace {

constexpr std::uint16_t fcb_bytes = 37;
constexpr std::uint8_t parse_skip_separators = 0x01;
constexpr std::string_view batch_extension = ".BAT";

bool is_file(GuestDos& dos, const std::string& name) {
  const auto attributes = dos.attributes(name);
  return attributes.ok() && (*attributes & (attribute::directory | attribute::volume)) == 0;
}

bool is_batch_file(std::string_view name) { return name.ends_with(batch_extension); }

std::vector<std::string> directories_to_search(Shell& shell, const std::string& name) {
  std::vector<std::string> dirs{""};
  if (!directory_part(name).empty()) return dirs;
  const std::string path = shell.variable("PATH").value_or("");
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(';', start), path.size());
    std::string dir = path.substr(start, end - start);
    if (!dir.empty()) {
      if (dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
      dirs.push_back(dir);
    }
    start = end + 1;
  }
  return dirs;
}

void blank_fcb(platform::Memory& m, std::uint16_t segment, std::uint16_t at) {
  for (std::uint16_t i = 0; i < fcb_bytes; ++i) m.write8(segment, static_cast<std::uint16_t>(at + i), 0);
  for (std::uint16_t i = 1; i <= 11; ++i) m.write8(segment, static_cast<std::uint16_t>(at + i), ' ');
}

// 29h fills an FCB from the text at DS:SI and moves SI past what it took.
std::uint16_t parse_into_fcb(GuestDos& dos, std::uint16_t text, std::uint16_t fcb) {
  Registers r;
  r.set_ax(0x2900 | parse_skip_separators);
  r.set_si(text);
  r.set_di(fcb);
  r.eflags = 0x0202;
  const Registers out = dos.call(r);
  return out.si();
}

std::string_view exec_error_text(DosError error) {
  switch (error) {
    case DosError::not_enough_memory: return "Program too big to fit in memory";
    case DosError::bad_format:
    case DosError::bad_environment: return "EXEC failure";
    case DosError::access_denied: return "Access denied";
    default: return "Bad command or file name";
  }
}

}  // namespace

std::optional<std::string> find_program(Shell& shell, GuestDos& dos, std::string_view typed) {
  const std::string name = upper(typed);
  const std::string last = name.substr(directory_part(name).size());
  const bool has_extension = last.find('.') != std::string::npos;
  std::vector<std::string> extensions{""};
  if (!has_extension) extensions = {".COM", ".EXE", std::string(batch_extension)};
  for (const std::string& dir : directories_to_search(shell, name))
    for (const std::string& extension : extensions)
      if (is_file(dos, dir + name + extension)) return dir + name + extension;
  // A built-in needs no file: exec finds it by its name.
  if (!directory_part(name).empty()) return std::nullopt;
  const std::string base = last.substr(0, last.find('.'));
  const std::string extension = has_extension ? last.substr(last.find('.') + 1) : "COM";
  if (extension == "COM" && shell.dos().builtin_program(base)) return base + ".COM";
  return std::nullopt;
}

bool run_program(CommandContext& context, std::string_view name) {
  GuestDos& dos = context.dos;
  const auto program = find_program(context.shell, dos, name);
  if (!program) return false;
  if (is_batch_file(*program)) {
    std::vector<std::string> arguments{std::string(name)};
    for (std::string& word : split_arguments(context.tail)) arguments.push_back(std::move(word));
    context.shell.start_batch(dos, *program, std::move(arguments), false);
    return true;
  }

  platform::Memory& m = dos.memory();
  const std::uint16_t s = dos.segment();
  const std::string_view tail = context.tail.substr(0, std::min<std::size_t>(context.tail.size(), 126));
  m.write8(s, memory::exec_tail, static_cast<std::uint8_t>(tail.size()));
  for (std::size_t i = 0; i < tail.size(); ++i)
    m.write8(s, static_cast<std::uint16_t>(memory::exec_tail + 1 + i), static_cast<std::uint8_t>(tail[i]));
  m.write8(s, static_cast<std::uint16_t>(memory::exec_tail + 1 + tail.size()), '\r');
  blank_fcb(m, s, memory::exec_fcb1);
  blank_fcb(m, s, memory::exec_fcb2);
  const std::uint16_t after_first = parse_into_fcb(dos, memory::exec_tail + 1, memory::exec_fcb1);
  parse_into_fcb(dos, after_first, memory::exec_fcb2);

  m.write16(s, memory::exec_block, 0);  // the child gets a copy of the prompt's environment
  m.write16(s, memory::exec_block + 2, memory::exec_tail);
  m.write16(s, memory::exec_block + 4, s);
  m.write16(s, memory::exec_block + 6, memory::exec_fcb1);
  m.write16(s, memory::exec_block + 8, s);
  m.write16(s, memory::exec_block + 10, memory::exec_fcb2);
  m.write16(s, memory::exec_block + 12, s);

  Registers r;
  r.set_ax(0x4B00);
  r.set_dx(dos.put_name(memory::name_a, *program).offset);
  r.set_bx(memory::exec_block);
  r.eflags = 0x0202;
  const Registers out = dos.call(r);
  if (out.carry()) {
    dos.write(2, std::string(exec_error_text(static_cast<DosError>(out.ax()))) + "\r\n");
  } else {
    // What 4Dh would answer, left for 4Dh to hand out: a debugger or a test may ask after the prompt.
    context.shell.set_errorlevel(context.shell.dos().last_exit_code());
  }
  return true;
}

}  // namespace machine::shell
