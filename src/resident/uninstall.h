#pragma once
// Taking the resident program out again, after the user confirmed it.
#include <cstdint>

#include "resident/tool_state.h"

namespace resident {

struct UninstallOutcome {
  bool done = false;
  // When refused: the vector that no longer leads to the copy's handler, so taking the copy out
  // would cut the chain of the program that hooked it after us.
  std::uint8_t taken_vector = 0;
};

// Puts the previous vectors back if both are still the copy's handlers, and has the handler
// that opened the pop-up release the copy's memory block as its last act. Otherwise nothing
// changes (another program hooked a vector after us).
UninstallOutcome uninstall(ToolState& state);

}  // namespace resident
