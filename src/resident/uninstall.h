#pragma once
// Taking the resident program out again, after the user confirmed it.
#include "resident/tool_state.h"

namespace resident {

// Puts the previous vectors back if both are still the copy's handlers, and has the handler
// that opened the pop-up release the copy's memory block as its last act. Otherwise nothing
// changes (another program hooked a vector after us). True when it uninstalled.
bool uninstall(ToolState& state);

}  // namespace resident
