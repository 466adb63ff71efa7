#pragma once
// The host side of MEMSNAT on a machine: its start-up code and its handlers trap into the host
// (`int FEh` with tool_start or tool_popup), and the host runs the installer form or the pop-up
// for the copy whose code trapped, found by its code segment.
#include "machine/interrupted_program.h"
#include "machine/machine.h"

namespace tool_host {

// Serves the two traps on `machine` for every copy of MEMSNAT loaded there. The query tells the
// front end, while a pop-up is open, which program it interrupted.
machine::InterruptedProgramQuery serve_tool_traps(machine::Machine& machine);

}  // namespace tool_host
