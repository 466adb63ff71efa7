#include "memtools/hit_view.h"

#include "console/keys.h"
#include "memtools/dump_lines.h"
#include "memtools/memory_range.h"
#include "memtools/page_keys.h"

namespace memtools {

void hit_view(console::Console& console, platform::Services& services, std::uint16_t segment,
              std::uint16_t offset, std::uint16_t count, std::uint16_t hit_length) {
  if (beyond_memory(segment, offset, count)) {
    console.console_write(beyond_memory_message);
    console::read_key(services);
    return;
  }
  // Unlike the dump, the hit's lines follow memory across the segment end, so the bytes after a
  // hit near FFFFh are the ones that really follow it.
  print_dump_lines(console, services.memory(), unwrapped_start(segment, offset, count), count,
                   page_end_by_key(services), hit_length);
}

}  // namespace memtools
