#pragma once
// The rip: turns [segment:offset, segment:end_offset) and every routine it calls directly, near
// or far, into an assembler source file that assembles again, printing its progress as it goes.
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "disasm/disasm_state.h"
#include "platform/services.h"
#include "ripper/rip_tables.h"

namespace ripper {

// What one rip works on. The caller owns all of it; each loaded copy of the tool has its own
// disassembler state and tables. The disassembler reads the inspected memory it was made with.
struct RipContext {
  console::Console& console;      // progress lines go here, in its current window and attribute
  platform::Services& services;   // the file is created, written and closed through DOS
  disasm::DisasmState& disasm;    // left quiet (disasm_quiet 1) when the rip returns
  RipTables& tables;              // emptied at the start, holding this rip's contents afterwards
};

// The main range and the file to write, as the address dialog holds them.
struct RipRequest {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;      // start offset
  std::uint16_t end_offset = 0;  // end offset in the same segment (exclusive)
  std::string_view file_name;    // created or truncated
};

// What became of the file.
struct RipResult {
  bool created = false;     // false: nothing ripped, and the console says why
  bool complete = false;    // every write was taken whole
  std::uint32_t lines = 0;  // lines in the file
};

// Runs the whole rip: header, scan of the main range, tracing of the called routines, labelled
// output, trailer. Ends with "All done." on the console and the cursor in column 1 of the row
// after it. A file that cannot be created is reported on the console, and nothing is ripped.
RipResult rip_code(const RipContext& context, const RipRequest& request);

}  // namespace ripper
