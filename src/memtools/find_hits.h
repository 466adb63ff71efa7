#pragma once
// The string search without its screens, for the batch command line: every hit shown as the hit
// view shows it, one after the other, with nothing to wait for.
#include <cstdint>

#include "console/console.h"
#include "memtools/search_pattern.h"
#include "platform/memory.h"

namespace memtools {

// Searches `length` candidates from segment:offset (up to 10000h, the whole segment) and prints
// for each hit a line "Hit at SSSS:OOOO" and the five hit view lines, or "Address is beyond 0x10fff0" on a line of its own for a
// hit too close to the top of memory. The search ends where the interactive one ends. Returns
// the number of hits.
std::uint32_t print_hits(console::Console& console, const platform::Memory& memory,
                         std::uint16_t segment, std::uint16_t offset, std::uint32_t length,
                         const SearchPattern& pattern);

}  // namespace memtools
