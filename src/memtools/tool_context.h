#pragma once
// What the memory tools share: the mode the main menu opens the address dialog with, the range the
// user entered last, and the state of one loaded copy of the tool that the tools work with.
#include <cstdint>
#include <optional>

#include "console/console.h"
#include "console/line_input.h"
#include "console/swap_file.h"
#include "disasm/disasm_state.h"
#include "platform/memory.h"
#include "memtools/rip_range.h"
#include "platform/services.h"
#include "ripper/rip_tables.h"

namespace memtools {

// Which tool "Do it!" starts; the values are the ones the main menu passes.
enum class ToolMode : std::uint8_t {
  dump = 0,  // Show, Dump: dump_view
  code = 1,  // Show, Code: code_view
  find = 2,  // Find: string_search
  rip = 3,   // Rip: rip_code
};

// The state of one loaded copy that the dialog and its tools work with, and the services they
// work through. The caller (the pop-up) owns all of it.
struct ToolContext {
  console::Console& console;         // the console on the text page
  platform::Services& services;      // keys, DOS files, the inspected memory and the text page
  console::SwapFile& swap;           // the pop-up's stack of saved screens
  console::LineBuffer& line_buffer;  // the one line buffer of every prompt; the rip's file name
  RipRange& rip_range;               // kept across dialogs and pop-ups
  disasm::DisasmState& disasm;       // the code view and the rip drive it
  ripper::RipTables& rip_tables;     // the rip's tables, kept until the next rip
  // CS:IP of the program the pop-up interrupted, which F2 puts into the dialog's fields.
  std::optional<platform::FarAddress> interrupted_at;
};

}  // namespace memtools
