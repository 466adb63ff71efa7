// The pop-up opens the dialog with the record of the copy that popped up; the dialog works on the
// parts of that record it needs.
#include "memtools/address_dialog.h"
#include "resident/tool_state.h"

namespace memtools {

void address_dialog(resident::ToolState& copy, ToolMode mode) {
  address_dialog({copy.console, copy.services, copy.swap, copy.line_buffer, copy.rip_range,
                  copy.disasm, copy.rip_tables, copy.interrupted_at},
                 mode);
}

}  // namespace memtools
