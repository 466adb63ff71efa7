#pragma once
// Where the address dialog hands over to the ripper: the entered range, and the file name that
// the dialog left in the line buffer.
#include <string_view>

#include "console/console.h"
#include "memtools/tool_context.h"
#include "ripper/rip_driver.h"
#include "ripper/rip_tables.h"

namespace resident {

// The line after a rip that names the file and its size, or says that the drive refused part of
// it; nothing when the rip created no file (it said why itself).
void report_rip(console::Console& console, std::string_view name, const ripper::RipResult& result);

// Rips tools.rip_range into the file named in tools.line_buffer with the copy's tables.
void start_rip(const memtools::ToolContext& tools, ripper::RipTables& tables);

}  // namespace resident
