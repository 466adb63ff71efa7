#pragma once
// What the user sees when the resident program wakes up: the main menu over a saved screen,
// from which the tools start, and the uninstall.
#include "resident/tool_state.h"

namespace resident {

// Called by the handlers of MEMSNAT once DOS is idle and no pop-up is open; returns when the
// user leaves with Exit or Esc, with the user's screen and cursor back.
void popup_menu(ToolState& state);

}  // namespace resident
