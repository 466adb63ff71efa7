#include "memtools/rip_start.h"

#include "ripper/rip_driver.h"

namespace memtools {

// The ripper's driver is not linked into the tool yet; until it is, "Do it!" in rip mode shows
// the output area and "(Any key)" with nothing in between.
void start_rip(const ToolContext& tools) {
  const RipRange& range = tools.rip_range;
  [[maybe_unused]] const ripper::RipRequest request{range.segment, range.offset,
                                                    range.end_or_length, tools.line_buffer.text()};
}

}  // namespace memtools
