#pragma once
// Where the address dialog hands over to the ripper: the entered range, and the file name that
// the dialog left in the line buffer.
#include "memtools/tool_context.h"

namespace memtools {

void start_rip(const ToolContext& tools);

}  // namespace memtools
