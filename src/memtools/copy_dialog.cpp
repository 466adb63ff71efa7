// The pop-up opens the dialog with the state of the copy that popped up; the dialog works on the
// parts of it that the tools need.
#include "memtools/address_dialog.h"
#include "resident/tool_state.h"

namespace memtools {

void address_dialog(resident::ToolState& copy, ToolMode mode) {
  const ToolContext tools{copy.console,     copy.services,  copy.swap,      copy.line_buffer,
                          copy.rip_range,   copy.disasm,    copy.rip_tables};
  address_dialog(tools, mode);
}

}  // namespace memtools
