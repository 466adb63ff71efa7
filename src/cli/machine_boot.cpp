#include "cli/machine_boot.h"

#include <exception>

#include "machine/bios/bios.h"

namespace cli {

struct MachineBoot::Parts {
  explicit Parts(machine::MachineOptions options) : machine(options) {}
  machine::Machine machine;
};

MachineBoot::MachineBoot(const std::filesystem::path& drive, bool interactive) {
  (void)drive;
  machine::MachineOptions options;
  options.deterministic = !interactive;
  try {
    parts_ = std::make_unique<Parts>(options);
    machine::install_bios(parts_->machine);
  } catch (const std::exception& e) {
    error_ = e.what();
  }
}

MachineBoot::~MachineBoot() = default;

machine::Machine& MachineBoot::machine() { return parts_->machine; }

}  // namespace cli
