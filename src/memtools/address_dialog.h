#pragma once
// The one dialog through which every tool of the pop-up starts: segment, offset and a third value
// typed in hexadecimal, then "Do it!" runs the tool of the mode, as often as wanted, until Esc.
#include "memtools/tool_context.h"

namespace memtools {

// Runs the dialog until Esc in its selector. The console window is the whole screen on entry and
// again on return, and the screen is as it was on entry. The values typed go into
// tools.rip_range.
void address_dialog(const ToolContext& tools, ToolMode mode);

}  // namespace memtools
