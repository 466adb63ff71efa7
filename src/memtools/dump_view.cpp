#include "memtools/dump_view.h"

#include "console/keys.h"
#include "memtools/dump_lines.h"
#include "memtools/memory_range.h"
#include "memtools/page_keys.h"

namespace memtools {

void dump_view(console::Console& console, platform::Services& services, std::uint16_t segment,
               std::uint16_t offset, std::uint16_t length) {
  if (beyond_memory(segment, offset, length)) {
    console.console_write(beyond_memory_message);
    console::read_key(services);
    return;
  }
  // The dump stays inside its segment: a stretch past offset FFFFh goes on at offset 0000h.
  print_dump_lines(console, services.memory(), {segment, offset}, length,
                   page_end_by_key(services));
}

}  // namespace memtools
