// COMMAND.COM: a program that starts the command interpreter gets the machine's shell, acting
// for the COMMAND.COM process in the block that program keeps for it.
#include "machine/dos/psp.h"
#include "machine/shell/shell.h"
#include "machine/shell/shell_memory.h"

namespace machine::shell {

namespace {

constexpr std::uint8_t refused = 0xFF;

std::string read_tail(const platform::Memory& m, std::uint16_t psp) {
  const std::uint8_t length = m.read8(psp, dos::psp::tail);
  std::string tail;
  for (std::uint16_t i = 0; i < length && i < 127; ++i)
    tail.push_back(static_cast<char>(m.read8(psp, static_cast<std::uint16_t>(dos::psp::tail + 1 + i))));
  return tail;
}

// The environment exec gave is a copy just large enough for its strings: SET gets the room the
// first prompt's has in a block of this process's own.
void take_environment_with_room(Shell& shell, GuestDos& dos) {
  platform::Memory& m = dos.memory();
  const std::uint16_t given = m.read16(shell.psp(), dos::psp::environment);
  const auto own = dos.allocate(memory::environment_paragraphs);
  if (!own.ok()) return;
  std::uint16_t at = 0;
  for (const std::string& s : shell.environment()) {
    for (const char c : s) m.write8(*own, at++, static_cast<std::uint8_t>(c));
    m.write8(*own, at++, 0);
  }
  while (at < memory::environment_paragraphs * 16) m.write8(*own, at++, 0);
  m.write16(shell.psp(), dos::psp::environment, *own);
  if (given != 0) dos.release(given);
}

}  // namespace

std::uint8_t Shell::run_tail(std::string_view tail) {
  GuestDos dos(dos_.machine(), buffers_);
  take_environment_with_room(*this, dos);
  std::string_view text = trim_leading(tail);
  // Switches before /C (/P, /E:n) change nothing here.
  while (text.size() >= 2 && text[0] == '/') {
    if (text[1] == 'C' || text[1] == 'c') {
      run_line(dos, text.substr(2));
      return errorlevel_;
    }
    const std::size_t end = text.find_first_of(" \t/", 1);
    text = trim_leading(end == std::string_view::npos ? std::string_view() : text.substr(end));
  }
  interact(dos);
  return 0;
}

void install_command_interpreter(dos::Dos& dos) {
  dos.machine().set_task_trap_handler(TrapId::command_interpreter, [&dos](Registers& regs) {
    const std::uint16_t psp = dos.current_psp();
    // Only COMMAND.COM's own start-up code, with its stack in its buffers, gets a shell.
    if (psp == 0 || regs.ss != psp + memory::interpreter_buffers) {
      regs.set_al(refused);
      return;
    }
    Shell shell(dos, psp, regs.ss);
    regs.set_al(shell.run_tail(read_tail(dos.memory(), psp)));
  });
}

}  // namespace machine::shell
