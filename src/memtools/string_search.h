#pragma once
// The string search: asks for a text, turns it into a byte pattern and shows each place of one
// segment where the pattern stands, until the candidates run out or the user presses Esc.
#include <cstdint>

#include "memtools/tool_context.h"

namespace memtools {

// Searches `length` candidates from segment:offset. Called with the whole screen as the console
// window and attribute 15; returns with the window the whole screen and the screen as it was. A
// search that finds nothing ends without a message.
void string_search(const ToolContext& tools, std::uint16_t segment, std::uint16_t offset,
                   std::uint16_t length);

}  // namespace memtools
