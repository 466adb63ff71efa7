#include "memtools/rip_start.h"

#include "ripper/rip_driver.h"

namespace memtools {

void start_rip(const ToolContext& tools) {
  const RipRange& range = tools.rip_range;
  // The name is read from the line buffer before the rip writes anything, as the file is
  // created first.
  ripper::rip_code({tools.console, tools.services, tools.disasm, tools.rip_tables},
                   {range.segment, range.offset, range.end_or_length, tools.line_buffer.text()});
}

}  // namespace memtools
