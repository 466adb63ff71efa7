#pragma once
// The program's entry point: the form in which the user sets the trigger, then either leaves
// (Esc) or installs the handlers ("Load...").
#include <cstdint>

#include "resident/tool_state.h"

namespace resident {

// Esc at the form's menu ends the program with the code of Esc.
inline constexpr std::uint8_t esc_exit_status = 27;

struct InstallerOutcome {
  // The handlers are in the vectors; the start-up code terminates and stays resident.
  bool stay_resident = false;
  std::uint8_t exit_status = 0;
};

// Draws the form over whatever is on the screen and runs it. On "Load..." it fills
// ResidentState and points the vectors at the copy's handlers; staying resident is left to the
// start-up code, which computes the paragraphs from its own stack registers.
InstallerOutcome installer_form(ToolState& state);

}  // namespace resident
