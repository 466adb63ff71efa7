#pragma once
// A whole PC in one call: the machine, its BIOS, DOS on drive C:, and the command prompt running as
// the first process. The front end, the headless run and the tests start the machine this way.
#include <filesystem>
#include <memory>

#include "machine/machine.h"

namespace machine {

namespace dos {
class Dos;
}
namespace shell {
class Shell;
}

struct PcOptions {
  std::filesystem::path drive_folder;  // drive C:
  MachineOptions machine{};
  // Without the prompt, DOS is there but no process runs (tests that start their own).
  bool start_shell = true;
};

class Pc {
 public:
  Pc(std::unique_ptr<Machine> machine, std::unique_ptr<dos::Dos> dos, std::unique_ptr<shell::Shell> shell);
  ~Pc();
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  Machine& machine() { return *machine_; }
  dos::Dos& dos() { return *dos_; }
  shell::Shell& shell() { return *shell_; }

 private:
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<dos::Dos> dos_;
  std::unique_ptr<shell::Shell> shell_;
};

// Boots: BIOS, DOS, and (unless told otherwise) the prompt, which has printed "C:\>" and waits for
// a line once the machine has run a little.
std::unique_ptr<Pc> boot_pc(const PcOptions& options);

}  // namespace machine
