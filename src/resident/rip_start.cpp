#include "resident/rip_start.h"

#include <string>

#include "ripper/rip_driver.h"

namespace resident {

void report_rip(console::Console& console, std::string_view name, const ripper::RipResult& result) {
  if (!result.created) return;  // nothing ripped, and the rip said why
  const int shown = static_cast<int>(name.size());
  if (result.complete)
    console.console_printf("Wrote %.*s: %u lines.\n", shown, name.data(), unsigned{result.lines});
  else
    console.console_printf("Could not write all of %.*s: the drive took only part of it.\n", shown,
                           name.data());
  console.console_goto(1, console.console_cursor_y());
}

void start_rip(const memtools::ToolContext& tools, ripper::RipTables& tables) {
  const memtools::RipRange& range = tools.rip_range;
  // The name is read from the line buffer before the rip writes anything, as the file is
  // created first; the rip then reuses the buffer for its own lines.
  const std::string name(tools.line_buffer.text());
  const ripper::RipResult result =
      ripper::rip_code({tools.console, tools.services, tools.disasm, tables},
                       {range.segment, range.offset, range.end_or_length, name});
  report_rip(tools.console, name, result);
  if (result.created) tools.services.announce_ripped_file(name);
}

}  // namespace resident
