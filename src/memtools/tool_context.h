#pragma once
// What the memory tools share: the mode the main menu opens the address dialog with, the range the
// user entered last, and the state of one loaded copy of the tool that the tools work with.
#include <cstdint>
#include <functional>
#include <optional>

#include "console/console.h"
#include "console/line_input.h"
#include "console/swap_file.h"
#include "disasm/disasm_state.h"
#include "memtools/rip_range.h"
#include "platform/memory.h"
#include "platform/services.h"

namespace memtools {

// Which tool "Do it!" starts; the values are the ones the main menu passes.
enum class ToolMode : std::uint8_t {
  dump = 0,  // Show, Dump: dump_view
  code = 1,  // Show, Code: code_view
  find = 2,  // Find: string_search
  rip = 3,   // Rip: rip_code
};

// The parts of one loaded copy's state that the dialog and its tools work with, and the services
// they work through: a view of the copy's record (resident::ToolState), which owns all of it.
struct ToolContext {
  console::Console& console;         // the console on the text page
  platform::Services& services;      // keys, DOS files, the inspected memory and the text page
  console::SwapFile& swap;           // the pop-up's stack of saved screens
  console::LineBuffer& line_buffer;  // the one line buffer of every prompt; the rip's file name
  RipRange& rip_range;               // kept across dialogs and pop-ups
  disasm::DisasmState& disasm;       // the code view and the rip drive it
  // CS:IP of the program the pop-up interrupted, which F2 puts into the dialog's fields.
  std::optional<platform::FarAddress> interrupted_at;
  // "Do it!" of the rip: rips rip_range into the file named in line_buffer. The ripper lies
  // beside the memory tools, so the copy's record, which holds the rip's tables, provides it.
  std::function<void(const ToolContext&)> rip;
};

}  // namespace memtools
