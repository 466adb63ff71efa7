#pragma once
// The whole PC as the command line starts it: the machine, its BIOS, DOS with drive C: on a
// folder, the command prompt as the first process, and the tool as a built-in program.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "machine/interrupted_program.h"
#include "machine/machine.h"

namespace cli {

class MachineBoot {
 public:
  MachineBoot(const std::filesystem::path& drive, bool interactive);
  ~MachineBoot();
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  machine::Machine& machine();
  // The PSP segment of the process DOS runs now (the command prompt's once a program ended).
  std::uint16_t current_process() const;
  // While the tool's pop-up is open, the program it interrupted.
  const machine::InterruptedProgramQuery& interrupted_program() const { return interrupted_program_; }

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  std::string error_;
  machine::InterruptedProgramQuery interrupted_program_;
};

}  // namespace cli
