#pragma once
// The one dialog through which every tool of the pop-up starts: segment, offset and a third value
// typed in hexadecimal, then "Do it!" runs the tool of the mode, as often as wanted, until Esc.
#include <cstdint>

#include "console/console.h"
#include "console/line_input.h"
#include "console/swap_file.h"
#include "disasm/disasm_state.h"
#include "resident/services.h"
#include "ripper/rip_tables.h"

namespace memtools {

// Which tool "Do it!" starts; the values are the ones the main menu passes.
enum class ToolMode : std::uint8_t {
  dump = 0,  // Show, Dump: dump_view
  code = 1,  // Show, Code: code_view
  find = 2,  // Find: string_search
  rip = 3,   // Rip: rip_code
};

// What the user entered last. It lives once per loaded copy of the tool and is zero when the copy
// starts; a field changes only when the user types it, so the values carry over from one run,
// dialog and pop-up to the next although a new dialog shows its fields empty.
struct RipRange {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  // A length in bytes for dump and find, a number of instructions for code, the end offset for rip.
  std::uint16_t end_or_length = 0;
};

// The state of one loaded copy that the dialog and its tools work with, and the services they
// work through. The caller (the pop-up) owns all of it.
struct ToolContext {
  console::Console& console;         // the console on the text page
  resident::Services& services;      // keys, DOS files, the inspected memory and the text page
  console::SwapFile& swap;           // the pop-up's stack of saved screens
  console::LineBuffer& line_buffer;  // the one line buffer of every prompt; the rip's file name
  RipRange& rip_range;               // kept across dialogs and pop-ups
  disasm::DisasmState& disasm;       // the code view and the rip drive it; reads services.memory()
  ripper::RipTables& rip_tables;     // the rip's tables, kept until the next rip
};

// Runs the dialog until Esc in its selector. The console window is the whole screen on entry and
// again on return, and the screen is as it was on entry.
void address_dialog(const ToolContext& tools, ToolMode mode);

}  // namespace memtools
