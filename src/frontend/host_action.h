#pragma once
// What a host key does, the same in every front end: PC keys go to the keyboard controller, F11
// writes a snapshot, Ctrl+^ switches the execution record, Ctrl+] ends the run.
#include <filesystem>
#include <optional>
#include <string>

#include "frontend/host_keys.h"
#include "machine/interrupted_program.h"
#include "machine/machine.h"

namespace frontend {

struct HostActionOutcome {
  bool leave = false;
  std::optional<std::string> message;  // for the status line or title
};

HostActionOutcome perform_host_input(const HostInput& input, machine::Machine& machine,
                                     const std::filesystem::path& drive,
                                     const machine::InterruptedProgramQuery& interrupted);

}  // namespace frontend
