#include "memtools/find_hits.h"

#include "memtools/dump_lines.h"
#include "memtools/hit_view.h"
#include "memtools/memory_range.h"
#include "memtools/search_scan.h"

namespace memtools {

std::uint32_t print_hits(console::Console& console, const platform::Memory& memory,
                         std::uint16_t segment, std::uint16_t offset, std::uint32_t length,
                         const SearchPattern& pattern) {
  std::uint32_t hits = 0;
  SearchScan scan{segment, offset, length, 0};
  for (;;) {
    const auto hit = next_hit(memory, scan, pattern.view());
    if (hit) {
      ++hits;
      // The dump lines may start from a normalised address, or not come at all: this names
      // the hit as the search found it.
      console.console_printf("Hit at %04X:%04X\n", unsigned{segment}, unsigned{*hit});
      console.console_goto(1, console.console_cursor_y());
      if (beyond_memory(segment, *hit, hit_view_bytes)) {
        console.console_write(beyond_memory_message);
        console.console_write("\n");
        console.console_goto(1, console.console_cursor_y());
      } else {
        print_dump_lines(console, memory, unwrapped_start(segment, *hit, hit_view_bytes),
                         hit_view_bytes, {}, pattern.length);
      }
    }
    if (!hit || hit_ends_search(*hit, pattern.length)) break;
  }
  return hits;
}

}  // namespace memtools
