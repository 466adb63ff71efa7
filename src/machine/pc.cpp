#include "machine/pc.h"

#include "machine/bios/bios.h"
#include "machine/dos/dos.h"
#include "machine/shell/shell.h"

namespace machine {

Pc::Pc(std::unique_ptr<Machine> machine, std::unique_ptr<dos::Dos> dos, std::unique_ptr<shell::Shell> shell)
    : machine_(std::move(machine)), dos_(std::move(dos)), shell_(std::move(shell)) {}

Pc::~Pc() {
  // The machine goes first: it unwinds the host tasks (the prompt's among them) while DOS and the
  // prompt they refer to still exist.
  machine_.reset();
}

std::unique_ptr<Pc> boot_pc(const PcOptions& options) {
  auto machine = std::make_unique<Machine>(options.machine);
  install_bios(*machine);
  dos::DosOptions dos_options;
  dos_options.drive_folder = options.drive_folder;
  auto dos = std::make_unique<dos::Dos>(*machine, std::move(dos_options));
  shell::install_command_interpreter(*dos);
  auto shell = std::make_unique<shell::Shell>(*dos);
  auto pc = std::make_unique<Pc>(std::move(machine), std::move(dos), std::move(shell));
  if (options.start_shell) pc->shell().start();
  return pc;
}

}  // namespace machine
