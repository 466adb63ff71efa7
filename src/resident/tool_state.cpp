/*
 * Binds one copy's state into the tools' context; its callback captures this, so the ToolState
 * must outlive it.
 */
#include "resident/tool_state.h"

#include "resident/rip_start.h"

namespace resident {

memtools::ToolContext ToolState::tools() {
  return {console, services, swap, line_buffer, rip_range, disasm, interrupted_at,
          [this](const memtools::ToolContext& view) { start_rip(view, rip_tables); }};
}

}  // namespace resident
