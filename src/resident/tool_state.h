#pragma once
// Everything one loaded copy of the tool keeps between its calls: a user may load MEMSNAT twice,
// and each copy has its own console settings, swap depth, line buffer, entered range,
// disassembler state and rip tables, as two real copies would in their own data. The one record
// of that state: the memory tools and the ripper work on views of it.
#include <cstdint>
#include <optional>

#include "console/line_input.h"
#include "console/swap_file.h"
#include "console/text_console.h"
#include "disasm/disasm_state.h"
#include "memtools/rip_range.h"
#include "memtools/tool_context.h"
#include "platform/services.h"
#include "resident/resident_records.h"
#include "ripper/rip_tables.h"

namespace resident {

struct ToolState {
  ToolState(platform::Services& platform, std::uint16_t segment)
      : services(platform),
        image(platform.memory(), segment),
        console(platform),
        disasm(platform.memory(), &console) {}
  ToolState(const ToolState&) = delete;
  ToolState& operator=(const ToolState&) = delete;

  platform::Services& services;
  ResidentImage image;
  console::TextConsole console;
  console::SwapFile swap;
  console::LineBuffer line_buffer;
  memtools::RipRange rip_range;
  disasm::DisasmState disasm;
  ripper::RipTables rip_tables;
  // While a pop-up is open: CS:IP of the program it interrupted.
  std::optional<platform::FarAddress> interrupted_at;

  // What the address dialog and its tools work with; its rip uses this copy's tables.
  memtools::ToolContext tools();
};

}  // namespace resident
