#pragma once
// The code view: one listing line per instruction from a start address, 16 lines to a page.
#include <cstdint>

#include "console/console.h"
#include "disasm/disasm_state.h"
#include "platform/services.h"

namespace memtools {

// Lists `count` instructions (at least one) into the current console window in the current
// attribute. After each full page it waits for a key and blanks the window; Esc there ends the
// listing. The count enters the address check as if it were bytes: a stretch that ends past
// FFFF:FFFF is refused with "Address is beyond 0x10fff0" and one key. Leaves `disasm` printing
// on `console`.
void code_view(console::Console& console, platform::Services& services, disasm::DisasmState& disasm,
               std::uint16_t segment, std::uint16_t offset, std::uint16_t count);

}  // namespace memtools
